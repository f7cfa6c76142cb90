/*
 * Keeps the user's learned words in a file, one a line, with no copy held in memory. words() reads
 * the file afresh on each call. add() reads it, appends the new word and rewrites the whole file
 * through QSaveFile, so a write that fails leaves the old file in place. Because nothing is
 * cached, each add starts from whatever the file holds at that moment.
 */
#include "editor/spelling/PersonalWordList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A word list is small; a bigger file is not one of ours.
constexpr qint64 maximumFileSize = 4 * 1024 * 1024;

} // namespace

PersonalWordList::PersonalWordList(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString PersonalWordList::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tavix/learned-words.txt");
}

QStringList PersonalWordList::words() const
{
    QFile file(m_filePath);
    // A file that does not exist has size 0, so it reaches the failed open and gives an empty
    // list.
    if (file.size() > maximumFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString word = QString::fromUtf8(line).trimmed();
        // Blank lines and repeats are dropped, and trimmed() also removes a carriage return left
        // by Windows line ends.
        if (!word.isEmpty() && !words.contains(word))
            words.append(word);
    }
    return words;
}

bool PersonalWordList::add(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'\n'))
        return false;
    QStringList all = words();
    if (all.contains(trimmed))
        return true;
    all.append(trimmed);

    const QString folder = QFileInfo(m_filePath).absolutePath();
    // Recorded before mkpath, so only a folder made here gets owner-only permissions and an
    // existing one is left as it is.
    const bool madeFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        qWarning("Tavix: could not create %s; the learned word is kept for this session only", qPrintable(folder));
        return false;
    }
    if (madeFolder)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Private like the rest of the user's Tavix files.
    QSaveFile file(m_filePath);
    if (file.open(QIODevice::WriteOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.isOpen() || file.write((all.join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit()) {
        qWarning("Tavix: could not write %s; the learned word is kept for this session only", qPrintable(m_filePath));
        return false;
    }
    return true;
}
