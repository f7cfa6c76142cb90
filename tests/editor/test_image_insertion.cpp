/*
 * Tests putting pictures into the rich text view: the file-extension filter, scaling to a
 * 500-pixel width, pasting and dropping through the paste-and-drop handler, the context menu,
 * copying out of a page and PNG decoding. A picture sits in the view's string as U+FFFC, normally
 * followed by its own line break, and carries its bytes and sizes in the attachment attribute.
 * `pasteContent` picks the first usable source in the order image data, picture file, then plain
 * text, and returns std::monostate when nothing qualifies. Files the tests need are written into
 * the member temporary directory, so every slot can reach them.
 */
#include "EditorTestText.h"

#include "editor/EditorBridge.h"
#include "editor/ImageInsertion.h"
#include "editor/RichNSTextView.h"
#include "platform/ImageProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QImageWriter>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace {

// Returns a solid ARGB32 image of the given size, red unless another colour is given. Picture
// sizes are told apart by their dimensions.
QImage filled(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// U+FFFC, the object replacement character, marks a picture's position in the view's string.
const QChar attachmentCharacter(0xFFFC);

// Where each paragraph of the view's text is laid out, at the page column's width.
QList<QRectF> paragraphGeometry(RichNSTextView& view)
{
    // Appends one rectangle per text block, that is per paragraph, in document layout coordinates.
    // Comparing two lists compares each paragraph's position and height.
    QList<QRectF> rects;
    QTextDocument* document = view.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        rects.append(document->documentLayout()->blockBoundingRect(block));
    return rects;
}

} // namespace

class ImageInsertionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // Always saves in PNG format, whatever extension the name has, so "scan.tif" below holds valid
    // PNG bytes. The path is returned even if the save fails.
    QString writeImage(const QString& name, const QImage& image)
    {
        const QString path = m_files.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // Writes the bytes unchanged, which lets a test create files whose content does not match
    // their extension.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private slots:
    // The extension check ignores case and looks only at the file name. "tiff" is accepted but
    // "tif" is not, and svg is refused. A ".png" on a folder name does not count.
    void extensions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("png") << "/tmp/a.png" << true;
        QTest::newRow("PNG in capitals") << "/tmp/Shot.PNG" << true;
        QTest::newRow("mixed case jpeg") << "/tmp/a.JpEg" << true;
        QTest::newRow("jpg") << "/tmp/a.jpg" << true;
        QTest::newRow("gif") << "/tmp/a.gif" << true;
        QTest::newRow("tiff") << "/tmp/a.tiff" << true;
        QTest::newRow("three-letter tif") << "/tmp/a.tif" << false;
        QTest::newRow("bmp") << "/tmp/a.bmp" << true;
        QTest::newRow("webp") << "/tmp/a.webp" << true;
        QTest::newRow("svg") << "/tmp/a.svg" << false;
        QTest::newRow("no extension") << "/tmp/png" << false;
        QTest::newRow("dot in the folder only") << "/tmp/x.png/file" << false;
    }
    void extensions()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(ImageInsertion::hasAcceptedImageExtension(QUrl::fromLocalFile(path)), accepted);
    }

    // Wider images shrink to a width of 500 and keep their aspect ratio; height has no limit.
    // 1000x400 scales by 0.5 to 500x200. 1001x1 would give a height of about 0.5, but at least one
    // row is kept.
    void scaling_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("wide") << QSize(1000, 400) << QSize(500, 200);
        QTest::newRow("exactly the limit") << QSize(500, 300) << QSize(500, 300);
        QTest::newRow("narrow and tall keeps its size") << QSize(300, 2000) << QSize(300, 2000);
        QTest::newRow("thin strip keeps one row") << QSize(1001, 1) << QSize(500, 1);
    }
    void scaling()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, scaled);
        QCOMPARE(ImageInsertion::scaledImage(filled(size.width(), size.height()), 500).size(), scaled);
    }

    // Ctrl+V of a screenshot: scaled to 500 wide, followed by a line break, caret after it, and one
    // undo takes it all away.
    void pastedImage()
    {
        RichNSTextView view;
        // The handler is attached to the view and receives its key and drag events; without it
        // Ctrl+V would go to the plain text view.
        new PasteAndDropHandler(&view);
        EditorTestText::load(view, QStringLiteral("ab|cd"));
        auto* data = new QMimeData;
        data->setImageData(filled(1000, 400));
        // QClipboard takes ownership of the mime data, which is why it is allocated with new.
        QGuiApplication::clipboard()->setMimeData(data);

        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        // The picture is at offset 2 and its break at offset 3, so the caret at 4 sits before 'c'.
        QCOMPARE(view.string(), QStringLiteral("ab") + attachmentCharacter + QStringLiteral("\ncd"));
        QCOMPARE(view.selectedRange().location, 4);
        const TextAttributes picture = view.attributesAt(2);
        QVERIFY(picture.attachment);
        QCOMPARE(picture.attachment->pixelSize, QSize(500, 200));
        QCOMPARE(picture.attachment->displaySize, QSizeF(500, 200));
        // Decoding the stored bytes shows that the attachment holds the scaled image, not the
        // 1000x400 original.
        QCOMPARE(ImageProbe::decode(picture.attachment->imageData)->size(), QSize(500, 200));
        QCOMPARE(view.typingAttributes().foregroundColor, EditorConstants::bodyColor());

        view.undo();
        QCOMPARE(view.string(), QStringLiteral("abcd"));

        // A picture taller than any picture the page can draw is refused, nothing inserted.
        QImage strip(40, ImageProbe::maxSide + 1, QImage::Format_Mono);
        strip.fill(0);
        auto* tall = new QMimeData;
        tall->setImageData(strip);
        QGuiApplication::clipboard()->setMimeData(tall);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view.string(), QStringLiteral("abcd"));
    }

    // Pasted text and the empty line after a picture are laid out as when the page is opened again.
    void pastedTextLooksAsReopened_data()
    {
        // Each row gives the page with its caret, whether a 60x40 picture is inserted first, and
        // the text to paste. The rows cover CR LF endings, a trailing break and list markers.
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("lines into an empty page") << "" << false << "one\ntwo\nthree";
        QTest::newRow("lines inside a paragraph") << "ab|cd\nend" << false << "one\r\ntwo\nthree";
        QTest::newRow("lines ending in a break") << "ab|" << false << "one\ntwo\n";
        QTest::newRow("list lines") << "ab\n|" << false << "\u2022\tMilk\n\u2022\tEggs\n1.\tfirst\nafter";
        QTest::newRow("picture alone") << "" << true << "";
        QTest::newRow("picture, then lines") << "ab|" << true << "one\ntwo";
    }
    void pastedTextLooksAsReopened()
    {
        QFETCH(QString, page);
        QFETCH(bool, picture);
        QFETCH(QString, pasted);
        RichNSTextView view;
        // Both views get the same size and are shown and exposed, so their documents lay out at
        // the same real width and the rectangles can be compared.
        view.resize(484, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EditorTestText::load(view, page);
        if (picture)
            ImageInsertion::insertImage(view, filled(60, 40));
        if (!pasted.isEmpty()) {
            QMimeData data;
            data.setText(pasted);
            ImageInsertion::paste(view, data);
        }

        AttributedText stored = view.attributedText();
        // List paragraph styles are applied to the stored copy before it is loaded into a second
        // view, and that second view is the reference the pasted layout must match.
        EditorBridge::applyListParagraphStyles(stored);
        RichNSTextView reopened;
        reopened.resize(484, 400);
        reopened.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reopened));
        reopened.loadText(stored);
        QCOMPARE(reopened.string(), view.string());
        QCOMPARE(paragraphGeometry(view), paragraphGeometry(reopened));
    }

    // The first source that gives something wins: picture, picture file, plain text.
    void pasteOrder()
    {
        // good.PNG has an uppercase extension and broken.png holds text. scan.tif holds PNG bytes
        // under an extension the filter refuses.
        const QString good = writeImage(QStringLiteral("good.PNG"), filled(30, 20));
        const QString broken = writeBytes(QStringLiteral("broken.png"), "not a picture");
        const QString tif = writeImage(QStringLiteral("scan.tif"), filled(30, 20));

        QMimeData both;
        // With image data and text both present, the image wins.
        both.setImageData(filled(40, 10));
        both.setText(QStringLiteral("text"));
        auto content = ImageInsertion::pasteContent(both);
        QCOMPARE(std::get<QImage>(content).size(), QSize(40, 10));

        QMimeData files;
        // The unloadable file comes first. It is skipped and the second file's 30x20 picture is
        // used.
        files.setUrls({QUrl::fromLocalFile(broken), QUrl::fromLocalFile(good)});
        files.setText(broken + QLatin1Char('\n') + good);
        content = ImageInsertion::pasteContent(files);
        QCOMPARE(std::get<QImage>(content).size(), QSize(30, 20));

        // A picture too large to load, or not loading at all, is refused: its name is no paste.
        QImage strip(ImageProbe::maxSide + 1, 8, QImage::Format_Mono);
        strip.fill(0);
        const QString tooLarge = writeImage(QStringLiteral("huge.png"), strip);
        for (const QString& path : {tooLarge, broken}) {
            QMimeData unloadable;
            unloadable.setUrls({QUrl::fromLocalFile(path)});
            unloadable.setText(path);
            QVERIFY(std::holds_alternative<std::monostate>(ImageInsertion::pasteContent(unloadable)));
        }

        // The URL is ignored because of its extension, so the plain text, here the path itself, is
        // what gets pasted.
        QMimeData shortTiff;
        shortTiff.setUrls({QUrl::fromLocalFile(tif)});
        shortTiff.setText(tif);
        QCOMPARE(std::get<QString>(ImageInsertion::pasteContent(shortTiff)), tif);

        // HTML with no plain text gives nothing to paste.
        QMimeData htmlOnly;
        htmlOnly.setHtml(QStringLiteral("<b>bold</b>"));
        QVERIFY(std::holds_alternative<std::monostate>(ImageInsertion::pasteContent(htmlOnly)));

        // Raw PNG bytes are stored under the image/png type without `setImageData`, and they are
        // decoded into a 7x3 picture.
        QMimeData encoded;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        filled(7, 3).save(&buffer, "PNG");
        encoded.setData(QStringLiteral("image/png"), png);
        QCOMPARE(std::get<QImage>(ImageInsertion::pasteContent(encoded)).size(), QSize(7, 3));

        QMimeData nonsense;
        // Bytes under image/png that do not decode give nothing, not text.
        nonsense.setData(QStringLiteral("image/png"), "garbage");
        QVERIFY(std::holds_alternative<std::monostate>(ImageInsertion::pasteContent(nonsense)));
    }

    // The context menu's Paste follows the same rules, and is offered for a picture alone.
    void contextMenuPaste()
    {
        RichNSTextView view;
        new PasteAndDropHandler(&view);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EditorTestText::load(view, QStringLiteral("ab|"));
        auto* data = new QMimeData;
        data->setImageData(filled(20, 10));
        QGuiApplication::clipboard()->setMimeData(data);

        // A mouse context-menu request at viewport point (40, 10), with its matching global
        // position. The menu opens as a popup, which QTRY_VERIFY waits for.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(40, 10), view.viewport()->mapToGlobal(QPoint(40, 10)));
        QCoreApplication::sendEvent(view.viewport(), &request);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        // The Paste entry is found by its object name.
        QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
        QVERIFY(paste);
        // The clipboard holds only an image and no text, yet Paste is enabled.
        QVERIFY(paste->isEnabled());
        paste->trigger();
        menu->close();
        // Triggering Paste inserts the picture and its break after "ab".
        QCOMPARE(view.string(), QStringLiteral("ab") + attachmentCharacter + QStringLiteral("\n"));
    }

    // Rich text on the clipboard goes in as its plain text in the default style: no bold, and the
    // picture the markup names is never fetched.
    void htmlPastesPlainText()
    {
        RichNSTextView view;
        // The selected "yy" is replaced by the pasted text.
        EditorTestText::load(view, QStringLiteral("x[yy]z"));
        QMimeData data;
        // The HTML bolds a word and names a picture at a local address, while the plain text gives
        // the content. The result shows only the plain text is used.
        data.setHtml(QStringLiteral("<b>bold</b><br><img src=\"http://127.0.0.1:9/x.png\">"));
        data.setText(QStringLiteral("bold\nline"));
        ImageInsertion::paste(view, data);
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("xbold\nline|z"));
        // Offset 2 is the 'o' of the pasted "bold".
        const TextAttributes pasted = view.attributesAt(2);
        QVERIFY(!pasted.font->bold);
        QCOMPARE(pasted.foregroundColor, EditorConstants::bodyColor());
        QVERIFY(!pasted.attachment);

        // Lines copied with CR LF ends keep one break each.
        EditorTestText::load(view, QStringLiteral("|"));
        // Each CR LF becomes one line break, and the trailing break is kept.
        data.setText(QStringLiteral("one\r\ntwo\r\n"));
        ImageInsertion::paste(view, data);
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("one\ntwo\n|"));
    }

    // A copy out of a page with a picture gives other programs the text around it: no object
    // placeholder, no address only this page can open.
    void copyLeavesPagePicturesBehind()
    {
        RichNSTextView view;
        view.resize(484, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EditorTestText::load(view, QStringLiteral("before\n|after"));
        ImageInsertion::insertImage(view, filled(60, 40));
        // The picture goes in at the caret at the start of "after", followed by its own break, so
        // "after" moves down one line.
        QCOMPARE(view.string(), QStringLiteral("before\n") + attachmentCharacter + QStringLiteral("\nafter"));
        view.selectAll();
        view.copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // Only the placeholder character is removed from the plain text, so the picture's break
        // stays and leaves an empty line.
        QCOMPARE(copied->text(), QStringLiteral("before\n\nafter"));
        QVERIFY(copied->html().contains(QStringLiteral("after")));
        // Every format on the clipboard is checked, not only text and HTML, for the searched name
        // and for the placeholder character.
        for (const QString& format : copied->formats()) {
            const QByteArray bytes = copied->data(format);
            QVERIFY2(!bytes.contains("tavix-attachment"), qPrintable(format));
            QVERIFY2(!QString::fromUtf8(bytes).contains(attachmentCharacter), qPrintable(format));
        }
    }

    // A picture selected by itself is copied as an image: another page's paste brings it back.
    void aPictureCopiedAloneComesBackOnPaste()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("before\n|after"));
        ImageInsertion::insertImage(view, filled(60, 40));
        QTextCursor picture = view.textCursor();
        // Offset 7 is just after "before\n", so 7 to 8 selects exactly the picture character.
        picture.setPosition(7);
        picture.setPosition(8, QTextCursor::KeepAnchor);
        view.setTextCursor(picture);
        view.copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied && copied->hasImage());
        QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), QSize(60, 40));

        RichNSTextView other;
        EditorTestText::load(other, QStringLiteral("x|y"));
        // The copied mime data is pasted into a second view, where it produces a picture and its
        // break between x and y.
        ImageInsertion::paste(other, *copied);
        QCOMPARE(other.string(), QStringLiteral("x") + attachmentCharacter + QStringLiteral("\ny"));

        // With text around it, the selection is copied as text alone, as before.
        view.selectAll();
        view.copy();
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
    }

    // Plain text that carries object placeholders (a picture that did not come along) pastes
    // without them.
    void pastedPlaceholdersAreDropped_data()
    {
        // Placeholders are removed and the characters around them stay. In "between lines" the two
        // breaks remain and leave an empty line; a paste of placeholders alone inserts nothing.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("between lines") << QStringLiteral("one\n\uFFFC\ntwo") << QStringLiteral("xone\n\ntwo|y");
        QTest::newRow("inside a word") << QStringLiteral("a\uFFFCb") << QStringLiteral("xab|y");
        QTest::newRow("nothing else") << QStringLiteral("\uFFFC\uFFFC") << QStringLiteral("x|y");
    }
    void pastedPlaceholdersAreDropped()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("x|y"));
        QMimeData data;
        data.setText(pasted);
        ImageInsertion::paste(view, data);
        QCOMPARE(EditorTestText::marked(view), expected);
    }

    // Two pictures dropped far from the caret: only the first goes in, at the caret.
    void dropInsertsFirstImageAtCaret()
    {
        // The two pictures have different sizes, so the inserted one can be identified.
        const QString first = writeImage(QStringLiteral("first.png"), filled(60, 30));
        const QString second = writeImage(QStringLiteral("second.png"), filled(80, 20));
        RichNSTextView view;
        new PasteAndDropHandler(&view);
        view.resize(600, 400);
        view.show();
        EditorTestText::load(view, QStringLiteral("a|bcdefghijklmnop"));

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        // The point (500, 10) lies far to the right of the one-line text. The picture still goes
        // in at the caret at offset 1, not at the drop point.
        const QPointF farRight(500, 10);
        // The drag enter is sent first and must be accepted as a copy before the drop is
        // delivered.
        QDragEnterEvent enter(farRight.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(farRight, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        QVERIFY(drop.isAccepted());

        // Only the first file is inserted, followed by its break; the second file is ignored.
        QCOMPARE(view.string(), QStringLiteral("a") + attachmentCharacter + QStringLiteral("\nbcdefghijklmnop"));
        QCOMPARE(view.attributesAt(1).attachment->pixelSize, QSize(60, 30));
    }

    // A drag of something else is left to the text view.
    void dropOfTextIsTheViews()
    {
        RichNSTextView view;
        new PasteAndDropHandler(&view);
        view.resize(600, 400);
        view.show();
        EditorTestText::load(view, QStringLiteral("ab|"));
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        // The handler does not accept a text-only drag, so the view's own drop handling inserts
        // the text. The test checks only that the text arrived and that no picture did.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        QVERIFY(view.string().contains(QStringLiteral("dropped")));
        QVERIFY(!view.string().contains(attachmentCharacter));
    }

    // A damaged PNG is refused without a word on the console (the image library's own line
    // included); a sound one, interlaced or not, still reads.
    void damagedPngIsRefusedQuietly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        // A valid PNG is written into memory, then damaged copies are derived from it.
        QByteArray sound;
        QBuffer buffer(&sound);
        buffer.open(QIODevice::WriteOnly);
        filled(40, 30, Qt::blue).save(&buffer, "PNG");
        QByteArray headerDamaged = sound;
        // Overwrites one byte inside the header chunk of the copy.
        headerDamaged[20] = char(0x7f);
        QByteArray dataDamaged = sound;
        // Starts just after the "IDAT" tag and XORs the next 12 bytes with 0x55, which corrupts
        // the compressed picture data.
        const qsizetype data = sound.indexOf("IDAT") + 4;
        for (qsizetype i = data; i < data + 12; ++i)
            dataDamaged[i] = char(dataDamaged[i] ^ 0x55);
        QByteArray interlaced;
        QBuffer interlacedBuffer(&interlaced);
        interlacedBuffer.open(QIODevice::WriteOnly);
        // Progressive scan writing produces an interlaced PNG, which must still decode.
        QImageWriter writer(&interlacedBuffer, "png");
        writer.setProgressiveScanWrite(true);
        writer.write(filled(40, 30, Qt::green));
        // Rows cover a truncated file, a damaged header, damaged picture data and the signature
        // alone, all refused, plus two files that read.
        QTest::newRow("cut in half") << sound.left(sound.size() / 2) << false;
        QTest::newRow("header damaged") << headerDamaged << false;
        QTest::newRow("picture data damaged") << dataDamaged << false;
        QTest::newRow("signature only") << sound.left(8) << false;
        QTest::newRow("sound") << sound << true;
        QTest::newRow("interlaced") << interlaced << true;
    }
    void damagedPngIsRefusedQuietly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        // Every row writes to the same file name and overwrites the previous row's file.
        const QString path = writeBytes(QStringLiteral("picture.png"), bytes);
        // What reaches the process's standard error, the console of a user who started it there.
        QTemporaryFile console;
        QVERIFY(console.open());
        // Buffered output is flushed before redirection so nothing earlier lands in the file.
        // `dup` keeps the old descriptor 2, and `dup2` points descriptor 2 at the temporary file.
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(console.handle(), 2);
        // All three entry points run while standard error is redirected: decoding bytes, loading a
        // file and probing the pixel size.
        const std::optional<QImage> decoded = ImageProbe::decode(bytes);
        const std::optional<QImage> loaded = ImageInsertion::loadImageFile(path);
        const QSize size = ImageProbe::pixelSize(bytes);
        // Flushing again pushes any buffered text into the file before descriptor 2 is restored
        // and the saved copy closed.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        QVERIFY(console.seek(0)); // the standard error shared the file's offset
        // Any message from the decoder or the image library would show up here as text.
        QCOMPARE(QString::fromLocal8Bit(console.readAll()), QString());
        QCOMPARE(decoded.has_value(), reads);
        QCOMPARE(loaded.has_value(), reads);
        if (reads) {
            QCOMPARE(decoded->size(), QSize(40, 30));
            QCOMPARE(size, QSize(40, 30));
        }
    }

    void imageFileLimits()
    {
        // A directory, an endless device and a missing file are all refused with an empty
        // optional.
        QVERIFY(!ImageInsertion::loadImageFile(m_files.path()));
        QVERIFY(!ImageInsertion::loadImageFile(QStringLiteral("/dev/zero")));
        QVERIFY(!ImageInsertion::loadImageFile(m_files.filePath(QStringLiteral("missing.png"))));
    }
};

QTEST_MAIN(ImageInsertionTest)
#include "test_image_insertion.moc"
