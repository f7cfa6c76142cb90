/*
 * Checks the preferences store from several sides: the Base64 encoder against Qt's own, the INI
 * writer with QSettings as the reader, the own INI reader against QSettings, and the Preferences
 * object as it sets values, syncs in the foreground and background, and is opened again on the
 * same path. Most tests write into a QTemporaryDir and read the result back through a second
 * Preferences, QSettings or the raw bytes. Each check therefore compares what reached the disk,
 * not only what the object holds in memory. Failures are made on the file system itself: a file
 * where the folder goes, a folder where the file goes, a link to itself, a mode without read
 * permission, or a file size limit that makes writes fail as on a full disk.
 */
#include "platform/Base64.h"
#include "platform/IniReader.h"
#include "platform/IniWriter.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files this process writes may not grow past `bytes` while it lives: writes beyond fail as on a
// full disk, for root as well. The signal such a write raises is ignored meanwhile.
class FileSizeLimit {
public:
    // Saves the old soft and hard limits before lowering only the soft one, so the destructor can
    // raise it back. SIGXFSZ is ignored first, so a write past the limit returns an error instead
    // of ending the test process through the signal's default action.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, m_previous.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts the limit back before the handler, so no write still under the low limit can raise
    // SIGXFSZ once the old handling is in force again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    // Both hold what was in force before the constructor ran, for the destructor to restore.
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

// Gives an empty array when the file cannot be opened, so a missing file compares as empty
// content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot ending in _data supplies rows, and its namesake runs once for each row.
class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    // Lengths zero to three cover every padding case: one byte ends in two padding signs, two
    // bytes in one and three in none. High bytes and a NUL check that no byte is treated as signed
    // or as an end.
    void base64MatchesTheStandardForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one") << QByteArray("f");
        QTest::newRow("two") << QByteArray("fo");
        QTest::newRow("three") << QByteArray("foo");
        QTest::newRow("high bytes") << QByteArray("\xFF\xFE\xFD\xFC\x00\x80", 6);
        // Whole words fill 4096 of the 4099 bytes. Since 4099 is one more than a multiple of
        // three, the long row also ends in padding. Seed 7 gives the same words on each run.
        QByteArray random(4099, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        QTest::newRow("random") << random;
    }

    // encodeBase64 must agree byte for byte with QByteArray::toBase64 in its default alphabet,
    // padding included.
    void base64MatchesTheStandardForm()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeBase64(bytes), bytes.toBase64());
    }

    // What we write must read back through QSettings to exactly the same values.
    void iniReadsBackThroughQSettings_data()
    {
        // readDirectly says whether readOwnIni should parse the file itself (true) or decline with
        // an empty optional and leave it to QSettings. In these rows only the string list and the
        // key under a General group decline.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("readDirectly");
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i)
            everyByte += char(i);
        QTest::newRow("every byte") << "projects" << QVariant(everyByte) << true;
        // A value of 300000 + 1 + 70000 = 370001 bytes, with a single quote in the middle of two
        // long plain runs.
        QTest::newRow("long plain run") << "projects" << QVariant(QByteArray(300000, 'A') + "\"" + QByteArray(70000, 'b')) << true;
        QTest::newRow("json with quotes and commas") << "projects" << QVariant(QByteArray("[{\"a\":\"b, c = d; e\",\"t\":\"\xC3\xA9\\\"\\\\\"}]")) << true;
        // A NUL followed by characters that are hex digits: reading back must not take those
        // digits as part of the NUL's escape.
        QTest::newRow("nul before hex digits") << "k" << QVariant(QByteArray("\0" "1f\x7f" "a", 5)) << true;
        // Leading and trailing spaces must survive, although INI readers usually trim around a
        // value.
        QTest::newRow("byte value with spaces at ends") << "k" << QVariant(QByteArray("  x  ")) << true;
        QTest::newRow("empty bytes") << "k" << QVariant(QByteArray()) << true;
        QTest::newRow("uuid text") << "currentProjectID" << QVariant(QStringLiteral("0459FE3C-1111-4222-8333-944455556666")) << true;
        QTest::newRow("unicode text") << "k" << QVariant(QStringLiteral("Ünï 😀 \t\n\"\\ end ")) << true;
        // Text that looks like the @ByteArray marker must come back as text, not as bytes.
        QTest::newRow("text with at sign") << "k" << QVariant(QStringLiteral("@ByteArray(not bytes)")) << true;
        QTest::newRow("text with separators") << "k" << QVariant(QStringLiteral("a,b;c=d")) << true;
        QTest::newRow("text list") << "k" << QVariant(QStringList { "a", "@b", "c d" }) << false;
        QTest::newRow("empty text") << "k" << QVariant(QString()) << true;
        // The slash puts the key into a group section; the colons and dots in the rest must
        // survive as key characters.
        QTest::newRow("grouped key") << "projectsBackup/2026-12-14T10:14:00.132Z" << QVariant(QByteArray("[]")) << true;
        QTest::newRow("key in a General group") << "General/x" << QVariant(QStringLiteral("v")) << false;
        QTest::newRow("text of one at sign") << "k" << QVariant(QStringLiteral("@")) << true;
        QTest::newRow("nested group") << "a/b/c" << QVariant(QStringLiteral("v")) << true;
        // A non-ASCII letter, a space and a percent sign in a key must round-trip through whatever
        // escaping the writer gives them.
        QTest::newRow("odd key characters") << "ké y%" << QVariant(QStringLiteral("v")) << true;
    }

    void iniReadsBackThroughQSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/t.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A second plain key stands beside the row's key, so the file always has exactly two
        // entries. A value that spills into another line then shows in the key count.
        QVERIFY(writeIni({ { key, value }, { QStringLiteral("other"), QStringLiteral("x") } }, file));
        file.close();
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.allKeys().size(), 2);
        QCOMPARE(settings.value(key), value);
        QCOMPARE(settings.value(QStringLiteral("other")), QVariant(QStringLiteral("x")));

        // Our own reader gives exactly what QSettings gives, or leaves the file to QSettings.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // readOwnIni works on the bytes, not on the path. An empty optional means it declines the
        // file.
        const auto own = readOwnIni(file.readAll());
        QFETCH(bool, readDirectly);
        QCOMPARE(own.has_value(), readDirectly);
        if (own) {
            // When it does parse, the key list and each value must equal QSettings' answer.
            QCOMPARE(own->keys(), settings.allKeys());
            for (const QString& k : settings.allKeys())
                QCOMPARE(own->value(k), settings.value(k));
        }
    }

    // Byte values are unescaped inside the file text itself, the largest keeping its memory: each
    // value must still come out whole, whatever stands around it.
    void severalByteValuesReadBackWhole()
    {
        QByteArray escaped;
        for (int i = 0; i < 256; ++i)
            escaped += char(i);
        // Values chosen so that one value's quotes or escapes could run into the next: a long
        // JSON-like run ending in every byte, a value starting with every byte and ending in a
        // quoted word, two line breaks, an empty array, a text, and a value ending in a quote.
        const QMap<QString, QVariant> values {
            { QStringLiteral("projects"), QByteArray("[{\"a\":\"\\\"\"}]").repeated(5000) + escaped },
            { QStringLiteral("projectsBackup/2026"), escaped + QByteArray("\"tail\"") },
            { QStringLiteral("pageBackup/2026"), QByteArray("\n\n") },
            { QStringLiteral("empty"), QByteArray() },
            { QStringLiteral("currentProjectID"), QStringLiteral("0459FE3C-1111-4222-8333-944455556666") },
            { QStringLiteral("zlast"), QByteArray("x\"") },
        };
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/t.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(writeIni(values, file));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        text.chop(1); // no line break after the last value
        // The whole map must match, byte values as QByteArray and the text as QString.
        const auto own = readOwnIni(text);
        QVERIFY(own);
        QCOMPARE(*own, values);
        // Preferences on the same, unchopped file must see every key and must return the largest
        // value whole through data().
        const Preferences preferences(path);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(preferences.contains(it.key()), true);
        QCOMPARE(preferences.data(QStringLiteral("projects")), std::optional<QByteArray>(values["projects"].toByteArray()));
    }

    void valuesSurviveTheNextStart()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
        {
            // The scope makes this object go away before the next one reads the file.
            Preferences preferences(path);
            QVERIFY(!preferences.data(QStringLiteral("projects")));
            preferences.setData(QStringLiteral("projects"), QByteArray("[1]"));
            preferences.setString(QStringLiteral("currentProjectID"), QStringLiteral("X"));
            preferences.setString(QStringLiteral("gone"), QStringLiteral("soon"));
            // A key set and then removed in the same session leaves no trace in the file.
            preferences.remove(QStringLiteral("gone"));
            QVERIFY(!QFile::exists(path)); // nothing reaches the disk before sync()
            QVERIFY(preferences.sync());
        }
        // A fresh object reads only what the file holds, as the next start of the program would.
        Preferences next(path);
        QCOMPARE(next.data(QStringLiteral("projects")), std::optional<QByteArray>("[1]"));
        QCOMPARE(next.string(QStringLiteral("currentProjectID")), std::optional<QString>("X"));
        QVERIFY(!next.contains(QStringLiteral("gone")));
        QVERIFY(!next.string(QStringLiteral("projects"))); // a byte value is not a text
        // The other way round works: data() gives the bytes of a text value.
        QCOMPARE(next.data(QStringLiteral("currentProjectID")), std::optional<QByteArray>("X"));
    }

    // Files written by hand, without QSettings' escapes, still give back the JSON that was typed.
    void readsHandWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<QByteArray>("projects");
        const QByteArray json = "[{\"id\": \"a\", \"sharedAt\": null, \"n\": 1}]";
        // The rows run from a value with no quoting at all to the fully escaped form QSettings
        // writes. Each row must give the same JSON bytes back.
        QTest::newRow("bare json") << "[General]\nprojects=" + json + "\n" << json;
        QTest::newRow("spaces around equals") << "[General]\nprojects = " + json + "\n" << json;
        // A @ByteArray marker without quotes and without a [General] header.
        QTest::newRow("bare byte array") << "projects=@ByteArray(" + json + ")\n" << json;
        QTest::newRow("escaped as QSettings writes") << QByteArray("[General]\nprojects=\"@ByteArray([{\\\"a\\\": 1, \\\"b\\\": 2}])\"\n")
                                                    << QByteArray("[{\"a\": 1, \"b\": 2}]");
        QTest::newRow("no comma, no quotes needed") << QByteArray("projects=[]\n") << QByteArray("[]");
    }

    void readsHandWrittenValues()
    {
        QFETCH(QByteArray, fileText);
        QFETCH(QByteArray, projects);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/t.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is written by hand, not through writeIni, so the reader sees exactly the row's
        // text.
        file.write(fileText);
        file.close();
        const Preferences preferences(path);
        QCOMPARE(preferences.data(QStringLiteral("projects")), std::optional<QByteArray>(projects));
    }

    void fileAndFolderArePrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
        Preferences preferences(path);
        for (int i = 0; i < 2; ++i) { // created, then replaced
            preferences.setString(QStringLiteral("k"), QString::number(i));
            QVERIFY(preferences.sync());
            // Masking with 0777 keeps only the permission bits. The file must be owner read/write
            // (0600) and the folder owner only (0700), both after the first sync creates them and
            // after the second replaces the file.
            struct stat file {}, folder {};
            QCOMPARE(stat(QFile::encodeName(path).constData(), &file), 0);
            QCOMPARE(stat(QFile::encodeName(dir.path() + QStringLiteral("/Tavix")).constData(), &folder), 0);
            QCOMPARE(file.st_mode & 0777, 0600u);
            QCOMPARE(folder.st_mode & 0777, 0700u);
        }
    }

    void unwritableFolderFailsQuietly()
    {
        QTemporaryDir dir;
        // A plain file at the folder's path makes creating the folder fail.
        QFile blocker(dir.path() + QStringLiteral("/Tavix"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        Preferences preferences(dir.path() + QStringLiteral("/Tavix/Tavix.conf"));
        preferences.setString(QStringLiteral("k"), QStringLiteral("v"));
        // The failure comes back as false from sync(), and the value stays in memory for a later
        // try.
        QVERIFY(!preferences.sync());
        QCOMPARE(preferences.string(QStringLiteral("k")), std::optional<QString>("v"));
    }

    void backgroundWriteStoresWhatWasThereWhenItStarted()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
        QObject context;
        Preferences preferences(path);
        preferences.setString(QStringLiteral("k"), QStringLiteral("first"));
        std::optional<bool> result;
        // The write stores a snapshot taken at this call. The callback comes later and is reached
        // while QTRY_VERIFY runs the event loop.
        preferences.syncInBackground(&context, [&](bool written) { result = written; });
        preferences.setString(QStringLiteral("k"), QStringLiteral("second")); // made while it writes
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        // A fresh object reading the file finds the snapshot value, not the change made during the
        // write.
        QCOMPARE(Preferences(path).string(QStringLiteral("k")), std::optional<QString>("first"));
        // The later change is still to be written, and the next sync writes it.
        std::optional<bool> again;
        preferences.syncInBackground(&context, [&](bool written) { again = written; });
        QVERIFY(preferences.sync()); // waits for the running write and reports it first
        QCOMPARE(again, std::optional<bool>(true));
        const QString copy = dir.path() + QStringLiteral("/copy.conf");
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(Preferences(copy).string(QStringLiteral("k")), std::optional<QString>("second"));
    }

    void failedBackgroundWriteKeepsTheValuesToWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix.conf");
        QVERIFY(QDir().mkdir(path)); // a folder where the file goes
        QObject context;
        Preferences preferences(path);
        preferences.setString(QStringLiteral("k"), QStringLiteral("v"));
        std::optional<bool> result;
        preferences.syncInBackground(&context, [&](bool written) { result = written; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        // lastError holds a message after the failed write and is empty again after the next good
        // sync.
        QVERIFY(!preferences.lastError().isEmpty());
        // Removing the folder frees the path, so the value kept from the failed write can now be
        // stored.
        QVERIFY(QDir().rmdir(path));
        QVERIFY(preferences.sync()); // still to be written
        QVERIFY(preferences.lastError().isEmpty());
        QCOMPARE(Preferences(path).string(QStringLiteral("k")), std::optional<QString>("v"));
    }

    // The costly value is made on the worker and then held here, unless the key was set again
    // while the worker made it: the newer value stays, and the next write stores it.
    void lateValueIsMadeOnTheWorker_data()
    {
        QTest::addColumn<bool>("setAgain");
        QTest::newRow("kept") << false;
        QTest::newRow("set again meanwhile") << true;
    }

    void lateValueIsMadeOnTheWorker()
    {
        QFETCH(bool, setAgain);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
        Preferences preferences(path);
        preferences.setData(QStringLiteral("projects"), QByteArray("old"));
        QVERIFY(preferences.sync());

        QObject context;
        QSemaphore mainSetTheKey;
        QThread* madeOn = nullptr;
        std::optional<bool> result;
        // The third argument pairs a key with a producer that runs on the worker. The semaphore
        // holds the producer until the main thread has had its chance to set the key again.
        preferences.syncInBackground(&context, [&](bool written) { result = written; },
            { QStringLiteral("projects"), [&]() -> std::optional<QByteArray> {
                 madeOn = QThread::currentThread();
                 mainSetTheKey.acquire();
                 return QByteArray("late");
             } });
        if (setAgain)
            preferences.setData(QStringLiteral("projects"), QByteArray("newer"));
        mainSetTheKey.release();
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        // The producer must have run on a thread other than this one.
        QVERIFY(madeOn != QThread::currentThread());
        // In the kept row, "late" is both in memory and in the file. In the set-again row, "newer"
        // wins in memory while the file written by the worker holds "late"; the next sync then
        // writes "newer".
        const QByteArray expected = setAgain ? "newer" : "late";
        QCOMPARE(preferences.data(QStringLiteral("projects")), std::optional<QByteArray>(expected));
        QCOMPARE(Preferences(path).data(QStringLiteral("projects")), std::optional<QByteArray>("late"));
        QVERIFY(preferences.sync());
        QCOMPARE(Preferences(path).data(QStringLiteral("projects")), std::optional<QByteArray>(expected));
    }

    // A write that fails at any size (here for want of room) leaves the file as it was and no
    // temporary file behind, and the values wait for the next write.
    void failedWriteLeavesTheFileWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small store") << 1500;
        QTest::newRow("large store") << 300 * 1024;
    }

    void failedWriteLeavesTheFileWhole()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
        Preferences preferences(path);
        preferences.setData(QStringLiteral("projects"), QByteArray("[]"));
        QVERIFY(preferences.sync());
        // The bytes after a good write, to compare byte for byte after the failed one.
        const QByteArray before = fileBytes(path);

        preferences.setData(QStringLiteral("projects"), QByteArray(size, 'p'));
        {
            // Both row sizes exceed 512 bytes on their own, so the write fails in either row. The
            // limit and the ignored signal end when `full` leaves its scope.
            FileSizeLimit full(512);
            QVERIFY(!preferences.sync());
        }
        QVERIFY2(!preferences.lastError().isEmpty(), "the failure is not told");
        QCOMPARE(fileBytes(path), before);
        // Only the config file stays in the folder: the failed write leaves no temporary file.
        QCOMPARE(QDir(dir.path() + QStringLiteral("/Tavix")).entryList(QDir::Files), QStringList { "Tavix.conf" });

        QVERIFY(preferences.sync()); // still to be written, and written once there is room
        // With the limit gone, the value kept from the failure is written in full.
        QCOMPARE(Preferences(path).data(QStringLiteral("projects")), std::optional<QByteArray>(QByteArray(size, 'p')));
    }

    // A file that is there but cannot be read holds values nobody knows: it is never written over
    // while it is there, and why it could not be read is kept for the user.
    void fileThatCannotBeReadIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to itself") << "loop";
        QTest::newRow("folder in its place") << "folder";
        QTest::newRow("no read permission") << "writeOnly";
    }

    void fileThatCannotBeReadIsNeverReplaced()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("writeOnly") && geteuid() == 0)
            QSKIP("root reads a file whatever its mode");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Tavix.conf");
        const QByteArray stored = "[General]\nprojects=\"@ByteArray([1])\"\n";
        if (kind == QLatin1String("loop")) {
            // The symbolic link points at itself, so the path exists but never opens as a file.
            QVERIFY(QFile::link(path, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
            file.close();
            // With write permission only for the owner, the file exists with content but cannot be
            // opened for reading.
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
        // Records link, folder and modification time, compared after both syncs to show that
        // nothing was replaced.
        const QFileInfo before(path);

        Preferences preferences(path);
        QVERIFY2(!preferences.readFailure().isEmpty(), "the failure to read is not told");
        QVERIFY(!preferences.data(QStringLiteral("projects")));
        preferences.setData(QStringLiteral("projects"), QByteArray("[]"));
        QVERIFY(!preferences.sync());
        // The sync error includes the read failure, so the user learns why nothing was written.
        QVERIFY2(preferences.lastError().contains(preferences.readFailure()), qPrintable(preferences.lastError()));
        std::optional<bool> inBackground;
        QObject context;
        preferences.syncInBackground(&context, [&](bool written) { inBackground = written; });
        // The background sync refuses too, and its callback has already run with false before this
        // check, without any event loop turn.
        QCOMPARE(inBackground, std::optional<bool>(false));

        const QFileInfo after(path);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.lastModified(), before.lastModified());
        // No temporary or backup entry of any kind is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList { "Tavix.conf" });
        if (kind == QLatin1String("writeOnly")) {
            // Giving back read permission shows that the stored content is untouched.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(fileBytes(path), stored);
        }
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
