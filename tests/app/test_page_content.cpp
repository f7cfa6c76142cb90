/*
 * Tests how PageContent reads a page's stored bytes, how it derives the page's plain context text
 * and whether it is empty, and how it writes the page's pictures out as PNG files. Stored content
 * is tried as a keyed archive, then as RTF, then as strict UTF-8 text; bytes that fail all three
 * read as empty. Pictures go to a "tavix-images" folder under XDG_RUNTIME_DIR, or under
 * XDG_CACHE_HOME when that is unset. The tests check that folder's permissions, the file names and
 * what happens when something else already sits at its path. ScopedEnv sets these variables for
 * one scope, so each case gets its own folders.
 */
#include "app/PageContent.h"
#include "platform/KeyedArchive.h"
#include "platform/PlainRtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A solid green image encoded as PNG, so the exported files can be checked by their pixel size.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TextAttributes picture(const QByteArray& bytes)
{
    // Body style carrying an attachment with the given image bytes; its other two fields stay
    // empty.
    TextAttributes a = TextAttributes::bodyStyle();
    a.attachment = TextAttachment{bytes, {}, {}};
    return a;
}

Page pageWith(const QByteArray& content)
{
    Page page;
    page.content = content;
    return page;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Records whether the variable was set, and its old value, before changing it; a null value
    // unsets it, which differs from setting it empty.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores the earlier state, including telling a variable that was unset from one that was
    // set but empty.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestPageContent : public QObject {
    Q_OBJECT

private slots:
    void formsAreTriedInOrder()
    {
        QVERIFY(PageContent::attributedContent(QByteArray()).isEmpty());

        AttributedText archived(QStringLiteral("from archive"));
        QCOMPARE(PageContent::attributedContent(KeyedArchive::encode(archived)), archived);

        const auto fromRtf = PageContent::attributedContent(plainTextToRtf(QStringLiteral("old page"), 16, Qt::red));
        QCOMPARE(fromRtf.text(), QStringLiteral("old page"));
        // The RTF text colour survives as the foreground colour of the first character.
        QCOMPARE(fromRtf.attributesAt(0).foregroundColor, std::optional<QColor>(QColor(Qt::red)));

        // Plain UTF-8 bytes are given the body style.
        QCOMPARE(PageContent::attributedContent(QByteArray("Hello")),
                 AttributedText(QStringLiteral("Hello"), TextAttributes::bodyStyle()));
        // Strict UTF-8: one bad byte makes the whole page unreadable rather than showing U+FFFD.
        QVERIFY(PageContent::attributedContent(QByteArray("caf\xe9")).isEmpty());
        // These bytes encode the surrogate U+D800, which strict decoding rejects.
        QVERIFY(PageContent::attributedContent(QByteArray("\xed\xa0\x80")).isEmpty()); // encoded surrogate
    }

    void damagedArchivesFallThrough()
    {
        AttributedText text(QStringLiteral("page text"), TextAttributes::bodyStyle());
        text.append(QStringLiteral("\uFFFC"), picture(png(3, 3)));
        const QByteArray good = KeyedArchive::encode(text);
        // A cut archive is still "bplist..." bytes: it must not show up as text.
        for (qsizetype n : {qsizetype(6), qsizetype(8), good.size() / 2, good.size() - 1})
            QVERIFY(PageContent::attributedContent(good.left(n)).isEmpty());
        QByteArray wrongRoot = good;
        // The replacement has the same length, so every offset in the archive stays valid and only
        // the root class name is wrong.
        wrongRoot.replace("NSAttributedString", "NSAttributedStrinX");
        QVERIFY(PageContent::attributedContent(wrongRoot).isEmpty());
        // isEmpty agrees that an unreadable page has no text.
        QVERIFY(PageContent::isEmpty(pageWith(wrongRoot)));
    }

    void contextText_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("empty");
        QTest::newRow("plain") << "Hello" << "Hello" << false;
        QTest::newRow("bullets") << "\u2022\tMilk\n\u2022\tEggs" << "- Milk\n- Eggs" << false;
        QTest::newRow("checkboxes") << "\u2610\tcall\n\u2611\tship" << "[ ] call\n[x] ship" << false;
        QTest::newRow("numbered") << "1.\tfirst" << "1. first" << false;
        // Runs of tabs or spaces collapse to one space.
        QTest::newRow("two tabs") << "a\t\tb" << "a b" << false;
        QTest::newRow("five spaces") << "a     b" << "a b" << false;
        // Symbols are dropped after spaces collapse: "x = y + 1" loses '=' and '+' but keeps the
        // spaces on both sides of each, giving "x  y  1".
        QTest::newRow("symbols leave their spaces") << "x = y + 1" << "x  y  1" << false;
        // The emoji is dropped and the space left at the end is trimmed.
        QTest::newRow("emoji") << "café ☕" << "café" << false;
        QTest::newRow("cyrillic and digits") << "Привет 123" << "Привет 123" << false;
        QTest::newRow("carriage return") << "one\r\ntwo" << "one\ntwo" << false;
        QTest::newRow("bullet inside a line") << "a\u2022\tb" << "a- b" << false;
        QTest::newRow("punctuation kept") << "(a) \"b\", c! d?" << "(a) \"b\", c! d?" << false;
        // No-break spaces and line and paragraph separators are removed outright, not turned into
        // spaces.
        QTest::newRow("separators and no-break spaces") << "a\u00a0b\u2028c\u2029d" << "abcd" << false;
        QTest::newRow("astral letter kept") << "\U0001D400x" << "\U0001D400x" << false;
        QTest::newRow("spaces and empty lines") << "  \n\n \t \n" << "" << true;
        QTest::newRow("symbols only") << "+ = $ ^ ~ ` | < >" << "" << true;
        // A list marker alone still counts as text, so an empty bullet gives "-" and the page is
        // not empty.
        QTest::newRow("empty bullet") << "\u2022\t" << "-" << false;
        QTest::newRow("empty ticked box") << "\u2611\t" << "[x]" << false;
        // A box without its tab is not a marker, so it is dropped as a symbol and the page is
        // empty.
        QTest::newRow("box without its tab") << " \u2610 \n" << "" << true;
        QTest::newRow("combining mark alone") << "\u0301" << "\u0301" << false;
    }

    void contextText()
    {
        QFETCH(QString, page);
        QFETCH(QString, context);
        QFETCH(bool, empty);
        const Page p = pageWith(page.toUtf8());
        QCOMPARE(PageContent::contextText(p), context);
        QCOMPARE(PageContent::isEmpty(p), empty);
        // The editor asks the same question of the text it holds, without the bytes.
        QCOMPARE(PageContent::hasReadableText(page), !empty);
    }

    void picturesOnlyPageIsEmpty()
    {
        AttributedText text;
        text.append(QStringLiteral("\uFFFC"), picture(png(5, 5)));
        text.append(QStringLiteral("\n"), TextAttributes::bodyStyle());
        const Page page = pageWith(KeyedArchive::encode(text));
        // The object replacement character and the newline give no context text; a default Page
        // does the same.
        QCOMPARE(PageContent::contextText(page), QString());
        QVERIFY(PageContent::isEmpty(page));
        QVERIFY(PageContent::isEmpty(Page{}));
        QCOMPARE(PageContent::contextText(Page{}), QString());
    }

    void exportWritesPicturesInTextOrder()
    {
        QTemporaryDir runtime;
        // Pointing the runtime folder at a temporary folder gives each run a fresh export folder,
        // removed afterwards.
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        AttributedText text(QStringLiteral("Look: "), TextAttributes::bodyStyle());
        text.append(QStringLiteral("\uFFFC"), picture(png(7, 3)));
        text.append(QStringLiteral("\uFFFC"), picture(QByteArray())); // no image: passed over
        // Bytes that do not decode as an image are skipped too.
        text.append(QStringLiteral("\uFFFC"), picture(QByteArray("not a picture")));
        TextAttributes card = picture(png(40, 20));
        card.linkPreviewData = QStringLiteral("https://example.com");
        // A link-preview card with no font is still exported as a picture.
        card.font.reset();
        text.append(QStringLiteral(" and \uFFFC"), TextAttributes::bodyStyle());
        // Gives the card's attributes to the last character, the U+FFFC after " and ".
        text.setAttributes({text.length() - 1, 1}, card);
        const Page page = pageWith(KeyedArchive::encode(text));

        const QStringList first = PageContent::exportImages(page);
        // Only the 7×3 and 40×20 pictures are written, in text order.
        QCOMPARE(first.size(), 2);
        const QString folder = runtime.filePath(QStringLiteral("tavix-images"));
        // An uppercase UUID followed by ".png".
        const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
        for (const QString& path : first) {
            QVERIFY(QFileInfo(path).isAbsolute());
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
        }
        QCOMPARE(QImage(first[0], "PNG").size(), QSize(7, 3));
        QCOMPARE(QImage(first[1], "PNG").size(), QSize(40, 20));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Only the owner may read, write or enter the folder.
        QCOMPARE(info.st_mode & 0777, 0700u);

        // Each export writes new files under new names and leaves the earlier ones, so the folder
        // ends with 2 + 2 = 4 files.
        const QStringList second = PageContent::exportImages(page);
        QCOMPARE(second.size(), 2);
        for (const QString& path : second)
            QVERIFY(!first.contains(path));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 4);
    }

    void exportWithoutPicturesOrText()
    {
        QTemporaryDir runtime;
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // With nothing to export, the folder is not created.
        QCOMPARE(PageContent::exportImages(Page{}), QStringList());
        QVERIFY(!QFileInfo::exists(runtime.filePath(QStringLiteral("tavix-images"))));
        QCOMPARE(PageContent::exportImages(pageWith("just text")), QStringList());
    }

    void exportFolderMustBeOurs()
    {
        QTemporaryDir temp;
        AttributedText text;
        text.append(QStringLiteral("\uFFFC"), picture(png(2, 2)));
        const Page page = pageWith(KeyedArchive::encode(text));

        // Without a runtime folder: the user's cache folder, never the shared temporary folder
        // where another user could make the folder first. Missing folders above it are made private.
        {
            const ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
            const ScopedEnv tmp("TMPDIR", temp.path().toUtf8());
            const QString cache = temp.filePath(QStringLiteral("home/.cache"));
            const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.toUtf8());
            const QString expected = cache + QStringLiteral("/tavix-images");
            QCOMPARE(PageContent::imagesFolderPath(), expected);
            const QStringList paths = PageContent::exportImages(page);
            QCOMPARE(paths.size(), 1);
            QCOMPARE(QFileInfo(paths[0]).absolutePath(), expected);
            for (const QString& made : { cache, expected }) {
                struct stat info {};
                // lstat describes the path itself, so a link at either path would show up instead
                // of its target.
                QCOMPARE(::lstat(QFile::encodeName(made).constData(), &info), 0);
                QCOMPARE(info.st_mode & 0777, 0700u);
            }
        }
        // A folder of ours left open to others is closed first.
        {
            QTemporaryDir runtime;
            const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
            const QString folder = runtime.filePath(QStringLiteral("tavix-images"));
            QVERIFY(QDir().mkdir(folder));
            // Opens the folder to everyone, so the export has to close it again.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            QCOMPARE(PageContent::exportImages(page).size(), 1);
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
        // A symbolic link planted where the folder goes is not followed; nothing is written.
        {
            QTemporaryDir runtime;
            QTemporaryDir elsewhere;
            const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
            QVERIFY(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("tavix-images"))));
            // No paths are returned and nothing lands in the link's target.
            QCOMPARE(PageContent::exportImages(page), QStringList());
            QVERIFY(QDir(elsewhere.path()).isEmpty());
        }
        // A plain file where the folder goes.
        {
            QTemporaryDir runtime;
            const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
            QFile blocker(runtime.filePath(QStringLiteral("tavix-images")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            // exportImagesReporting takes the raw content and returns the paths written, the
            // number of pictures not written and the folder it tried to use.
            const PageContent::ImageExport exported = PageContent::exportImagesReporting(page.content);
            QCOMPARE(exported.paths, QStringList());
            QCOMPARE(exported.notWritten, 1); // told, not silently dropped
            QCOMPARE(exported.folder, blocker.fileName());
        }
    }
};

QTEST_GUILESS_MAIN(TestPageContent)
#include "test_page_content.moc"
