/*
 * Keeps a copy of a stored value in the preferences under the prefix plus a UTC timestamp, unless
 * an identical copy is already kept there, and turns the outcome into a one-line message.
 */
#include "app/StoreBackup.h"

#include "platform/Preferences.h"

#include <QDateTime>

namespace StoreBackup {

Result keep(Preferences& preferences, const QString& prefix, const QByteArray& value)
{
    // An empty value stores nothing, and a default Result is returned.
    if (value.isEmpty())
        return {};
    for (const QString& key : preferences.keysStartingWith(prefix)) {
        const auto kept = preferences.data(key);
        // Sizes are compared first, so kept values of another length skip the byte comparison.
        if (kept && kept->size() == value.size() && *kept == value)
            return { Outcome::alreadyKept, key };
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QString key = prefix + stamp;
    // Two backups taken in the same millisecond get "-2", "-3" and so on after the stamp.
    for (int n = 2; preferences.contains(key); ++n)
        key = prefix + stamp + QLatin1Char('-') + QString::number(n);
    preferences.setData(key, value);
    // The copy counts as kept only if sync succeeds; the key is reported either way.
    return { preferences.sync() ? Outcome::kept : Outcome::writeFailed, key };
}

QString describe(const Result& result, const QString& what, const Preferences& preferences)
{
    const QString where = QStringLiteral(" under \"%1\" in %2").arg(result.key, preferences.filePath());
    switch (result.outcome) {
    case Outcome::kept:
        return QStringLiteral("Tavix: %1; the original is kept%2.").arg(what, where);
    case Outcome::alreadyKept:
        return QStringLiteral("Tavix: %1; the original was kept before%2.").arg(what, where);
    case Outcome::nothingToKeep:
        return QStringLiteral("Tavix: %1; the original was empty, nothing to keep.").arg(what);
    case Outcome::writeFailed:
        return QStringLiteral("Tavix: %1; keeping the original%2 failed (%3); it is written with the next save.")
            .arg(what, where, preferences.lastError());
    }
    return {};
}

} // namespace StoreBackup
