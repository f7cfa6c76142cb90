#pragma once

#include <QByteArray>
#include <QString>

class Preferences;

// Keeps a stored value that is about to be read in a way that may lose text, or to be replaced,
// under a backup key in the preferences: one backup per distinct value, none for an empty one.
namespace StoreBackup {

enum class Outcome {
    kept,          // written under a new key and on disk
    alreadyKept,   // an identical backup was there already
    nothingToKeep, // the value is empty
    writeFailed,   // held in memory under the new key; the file could not be written
};

struct Result {
    Outcome outcome = Outcome::nothingToKeep;
    QString key; // the backup's key, new or found; empty when there is nothing to keep
};

// Looks for an identical value under `prefix`, else stores `value` under `prefix` followed by the
// current UTC time and writes the preferences.
Result keep(Preferences& preferences, const QString& prefix, const QByteArray& value);

// The console line about a kept value: what happened to it and where the backup is.
QString describe(const Result& result, const QString& what, const Preferences& preferences);

} // namespace StoreBackup
