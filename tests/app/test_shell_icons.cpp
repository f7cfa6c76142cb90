/*
 * Checks that the icon lookup turns symbol and image names into drawable pixmaps. Symbols come
 * back at the requested logical size and scale, with every fully opaque pixel in the requested
 * tint. Images keep their own colours. Repeated requests hand back the same cached pixmap only
 * when name, size, scale and tint all match. Unknown names, and names that try to climb out of the
 * icon folder, give null results.
 */
#include "platform/Icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QtTest>

// Every symbol and image name the views ask for must come out of the resources, drawn and tinted.
class IconsTest : public QObject {
    Q_OBJECT
private slots:
    // Each symbol name becomes a row named after itself, so a failure reports which symbol broke.
    void symbolsAreDrawnInTheTint_data()
    {
        QTest::addColumn<QString>("name");
        const char* names[] = { "arrow.down.circle.fill", "arrow.up.right", "bold", "checklist", "chevron.up",
            "cube", "doc.on.doc", "doc.text", "folder", "info.circle", "info.circle.fill", "italic", "link",
            "list.bullet", "list.number", "mic", "mic.fill", "paintpalette", "photo", "plus",
            "rectangle.and.text.magnifyingglass", "return", "stop.fill", "strikethrough", "trash", "underline" };
        for (const char* name : names)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void symbolsAreDrawnInTheTint()
    {
        QFETCH(QString, name);
        const QColor tint(0x04, 0x59, 0xFE);
        // A 24-pixel symbol at scale 2.0 must come back as 48 x 48 device pixels that still carry
        // the 2.0 ratio, so it paints at 24 logical pixels.
        const QPixmap pixmap = Icons::symbolPixmap(name, tint, 24, 2.0);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(48, 48));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);

        // Every fully covered pixel has exactly the tint; no other colour leaks through.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only pixels at full alpha are compared: antialiased edges are partly transparent
                // and may hold blended colour. The conversion to non-premultiplied ARGB32 keeps a
                // full-alpha pixel's colour exactly as drawn.
                if (pixel.alpha() == 255) {
                    ++covered;
                    QCOMPARE(pixel.rgb(), tint.rgb());
                }
            }
        }
        // Without this floor, a symbol drawing nothing opaque would pass the colour loop
        // vacuously.
        QVERIFY2(covered > 20, "the symbol draws hardly anything");

        const QIcon icon = Icons::symbol(name, Qt::white);
        QVERIFY(!icon.isNull());
        // The QIcon form must also render at a size other than the one it is tinted for.
        QCOMPARE(icon.pixmap(16, 16).toImage().size(), QSize(16, 16));
    }

    // Drawn pixmaps are reused, but only for the same symbol, size, scale and tint.
    void drawnPixmapsAreReusedOnlyForTheSameRequest()
    {
        const QString name = QStringLiteral("trash");
        const QPixmap blue = Icons::symbolPixmap(name, Qt::blue, 16, 1.0);
        // An equal cache key means the second identical request returned the very same pixmap
        // rather than a new drawing.
        QCOMPARE(Icons::symbolPixmap(name, Qt::blue, 16, 1.0).cacheKey(), blue.cacheKey());

        // Returns the colour of the first fully opaque pixel in row order, or 0 if there is none,
        // which no compare below accepts.
        const auto coveredColour = [](const QPixmap& pixmap) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255)
                        return image.pixelColor(x, y).rgb();
            return QRgb(0);
        };
        QCOMPARE(coveredColour(blue), QColor(Qt::blue).rgb());
        // Red must not be served from the blue pixmap: the tint is part of what identifies a
        // drawing.
        QCOMPARE(coveredColour(Icons::symbolPixmap(name, Qt::red, 16, 1.0)), QColor(Qt::red).rgb());
        QCOMPARE(Icons::symbolPixmap(name, Qt::blue, 20, 1.0).size(), QSize(20, 20));
        // 16 logical pixels at scale 2.0 gives 32 x 32 device pixels, distinct from the 16 x 16
        // one at scale 1.0.
        QCOMPARE(Icons::symbolPixmap(name, Qt::blue, 16, 2.0).size(), QSize(32, 32));
        // Images are cached by name and size in the same way: the same name gives the same pixmap,
        // and a different name gives a different one.
        QCOMPARE(Icons::imagePixmap(QStringLiteral("Close"), QSize(16, 16)).cacheKey(),
                 Icons::imagePixmap(QStringLiteral("Close"), QSize(16, 16)).cacheKey());
        QVERIFY(Icons::imagePixmap(QStringLiteral("Close"), QSize(16, 16)).cacheKey()
                != Icons::imagePixmap(QStringLiteral("Back"), QSize(16, 16)).cacheKey());
    }

    void imagesAreDrawnInTheirOwnColours_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "TavixLogo", "Background", "Back", "Close", "More", "PageStatusDefault",
                 "PageStatusShared", "PageStatusRemoved" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Images are not tinted, so the only check on the pixels is that something non-transparent was
    // drawn. The 64 x 40 size is not square.
    void imagesAreDrawnInTheirOwnColours()
    {
        QFETCH(QString, name);
        QVERIFY(Icons::hasImage(name));
        const QPixmap pixmap = Icons::imagePixmap(name, QSize(64, 40));
        QCOMPARE(pixmap.size(), QSize(64, 40));
        const QImage image = pixmap.toImage();
        bool drawn = false;
        // Both loop conditions test `drawn`, so the scan stops at the first visible pixel.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(drawn);
        QVERIFY(!Icons::image(name).isNull());
    }

    void unknownNamesGiveNothing()
    {
        QVERIFY(!Icons::hasSymbol(QStringLiteral("no.such.symbol")));
        QVERIFY(Icons::symbol(QStringLiteral("no.such.symbol"), Qt::white).isNull());
        QVERIFY(Icons::symbolPixmap(QStringLiteral("no.such.symbol"), Qt::white, 16).isNull());
        QVERIFY(Icons::image(QStringLiteral("NoSuchImage")).isNull());
        QVERIFY(Icons::imagePixmap(QStringLiteral("NoSuchImage"), QSize(8, 8)).isNull());
        // A name is not a path: nothing outside the icon folder is reached.
        QVERIFY(!Icons::hasSymbol(QStringLiteral("../images/Close")));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(IconsTest)
#include "test_shell_icons.moc"
