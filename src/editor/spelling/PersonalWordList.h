#pragma once

#include <QString>
#include <QStringList>

// The words the user taught the spelling checker: a UTF-8 text file with one word a line.
class PersonalWordList {
public:
    explicit PersonalWordList(QString filePath);

    // "learned-words.txt" in the user's Tavix configuration folder.
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }
    // The words in the file; none when it does not exist or cannot be read.
    QStringList words() const;
    // Adds `word` to the file (a word already there is not added twice); false when it could not be
    // written, which is also told on the console.
    bool add(const QString& word);

private:
    QString m_filePath;
};
