/*
 * Tests the link preview card. LinkPreviewCardView lays out title, description and domain lines
 * within a given width and reports its fitting size. LinkPreviewCardRenderer draws that layout
 * into an image, optionally at a pixel ratio, and also has a fallback path. Each test builds
 * preview data with record(), checks text lines and sizes from the view, and probes pixels of
 * rendered images against the card colour or the colour bands of a synthetic thumbnail.
 */
#include "editor/LinkPreviewCardView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

namespace {

// Builds preview data whose URL is the domain behind an https scheme; passing nullopt leaves title
// or description absent.
LinkPreviewData record(std::optional<QString> title, std::optional<QString> description, QString domain)
{
    LinkPreviewData data;
    data.url = QStringLiteral("https://") + domain;
    data.title = std::move(title);
    data.description = std::move(description);
    data.domain = std::move(domain);
    return data;
}

// Colour expected inside rendered cards, away from corners and outline.
const QColor cardBackground(0x2A, 0x2D, 0x32);

// True when each of the four channels, alpha included, is within tolerance of the expected colour,
// so small antialiasing and scaling differences still pass.
bool near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// Three bands, so a probe shows which part of the picture the frame kept.
QImage bandedThumbnail(int width, int height)
{
    // The top and bottom bands are each height / 6 rows and green takes the rest: 105, 420 and 105
    // rows for a height of 630, and 20, 80 and 20 for a height of 120.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 6, Qt::red);
    painter.fillRect(0, height / 6, width, height - 2 * (height / 6), Qt::green);
    painter.fillRect(0, height - height / 6, width, height / 6, Qt::blue);
    return image;
}

// Long enough to wrap past two lines at a width of 400, so eliding of title and description shows
// up.
const QString longText = QStringLiteral(
    "A very long sentence that keeps going well past the width of any card, so that it has to wrap onto "
    "a second line and then onto a third and a fourth line, which the card must never show.");

} // namespace

class TestCard : public QObject {
    Q_OBJECT
private slots:
    void domainOnlyCard();
    void elidesTitleAndDescriptionAfterTwoLines();
    void wrapsLongDomain();
    void treatsEmptyTitleAsMissing();
    void framesThumbnails_data();
    void framesThumbnails();
    void fillsThumbnailFrameKeepingAspect();
    void narrowThumbnailSpansTheCard();
    void rendersAtPixelRatioAndFallsBack();
};

void TestCard::domainOnlyCard()
{
    const LinkPreviewData data = record(std::nullopt, std::nullopt, QStringLiteral("example.com"));
    const LinkPreviewCardView view(data, std::nullopt, 400);
    QCOMPARE(view.textLines(), QStringList { QStringLiteral("example.com") });

    // The rendered image must have exactly the view's fitting size, which ties the renderer's
    // layout to the view's.
    const std::optional<QImage> image = LinkPreviewCardRenderer::renderCard(data, std::nullopt, 400);
    QVERIFY(image);
    QCOMPARE(QSizeF(image->size()), view.fittingSize());
    const QImage& card = *image;
    QVERIFY(card.width() < 200); // only as wide as the domain needs
    QVERIFY(card.height() >= 24 + 10 && card.height() < 24 + 25);

    // Rounded corners are transparent; the inside is the card colour; the edge carries a faint
    // white outline; the domain is drawn 12 points in from the top-left.
    QCOMPARE(card.pixelColor(0, 0).alpha(), 0);
    QVERIFY(near(card.pixelColor(card.width() - 5, card.height() / 2), cardBackground));
    QVERIFY(near(card.pixelColor(card.width() / 2, 5), cardBackground));
    // Outline expected as 90% card colour plus 10% white; for the red channel 0.9 × 42 + 25.5 =
    // 63.3, truncated to 63.
    const QColor outlined(int(0.9 * 0x2A + 25.5), int(0.9 * 0x2D + 25.5), int(0.9 * 0x32 + 25.5));
    QVERIFY2(near(card.pixelColor(0, card.height() / 2), outlined, 4),
             qPrintable(card.pixelColor(0, card.height() / 2).name()));
    // Bounding box of bright pixels: the outline's channels of about 63 to 70 give a lightness
    // near 66, under 90, so only the drawn domain text counts as ink.
    QRect ink;
    for (int y = 0; y < card.height(); ++y)
        for (int x = 0; x < card.width(); ++x)
            if (card.pixelColor(x, y).lightness() > 90)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // The text's left edge may sit 12 to 14 points in, allowing two points of slack.
    QVERIFY2(ink.left() >= 12 && ink.left() <= 14 && ink.top() >= 12, qPrintable(QStringLiteral("%1,%2").arg(ink.left()).arg(ink.top())));
    QVERIFY(ink.right() <= card.width() - 12);
}

void TestCard::elidesTitleAndDescriptionAfterTwoLines()
{
    // Two cards: a 90-character title on its own, and the whole long text used as both title and
    // description.
    const LinkPreviewCardView twoLines(record(longText.left(90), std::nullopt, QStringLiteral("a.io")), std::nullopt, 400);
    const LinkPreviewCardView manyLines(record(longText, longText, QStringLiteral("a.io")), std::nullopt, 400);
    const QStringList lines = manyLines.textLines();
    QCOMPARE(lines.size(), 5); // two of title, two of description, the domain
    // Only the second line of each field ends in an ellipsis: the first line wraps and the second
    // is cut.
    QVERIFY(!lines[0].endsWith(QStringLiteral("…")));
    QVERIFY(lines[1].endsWith(QStringLiteral("…")));
    QVERIFY(lines[3].endsWith(QStringLiteral("…")));
    QCOMPARE(lines[4], QStringLiteral("a.io"));
    // Text that wraps makes the card take the full width of 400.
    QCOMPARE(manyLines.fittingSize().width(), 400.0);

    // Title lines are as tall whether two lines were needed or many.
    const qreal twoLineTitleHeight = twoLines.fittingSize().height();
    const LinkPreviewCardView manyTitleOnly(record(longText, std::nullopt, QStringLiteral("a.io")), std::nullopt, 400);
    // The 90-character title takes two lines plus the domain, so it is a fair two-line reference
    // height.
    QCOMPARE(twoLines.textLines().size(), 3);
    QCOMPARE(manyTitleOnly.fittingSize().height(), twoLineTitleHeight);

    // Markup in scraped text is shown as it is.
    const LinkPreviewCardView markup(record(QStringLiteral("<b>bold</b> &amp;"), std::nullopt, QStringLiteral("a.io")),
                                     std::nullopt, 400);
    QCOMPARE(markup.textLines().first(), QStringLiteral("<b>bold</b> &amp;"));
}

void TestCard::wrapsLongDomain()
{
    // A host followed by 300 characters, far wider than one line at a width of 400.
    const QString address = QStringLiteral("www.example.com/") + QString(300, u'x');
    const LinkPreviewCardView view(record(std::nullopt, std::nullopt, address), std::nullopt, 400);
    const QStringList lines = view.textLines();
    QVERIFY(lines.size() > 2);
    // Joining the lines gives back the address unchanged, so wrapping splits it without dropping
    // or adding characters.
    QCOMPARE(lines.join(QString()), address);

    // A host-less address of absurd length stays a bounded card.
    const LinkPreviewCardView huge(record(std::nullopt, std::nullopt, QString(2'000'000, u'y')), std::nullopt, 400);
    // Two million characters are capped at domainMaxLines, and the last line is elided.
    QCOMPARE(huge.textLines().size(), LinkPreviewCardView::domainMaxLines);
    QVERIFY(huge.textLines().last().endsWith(QStringLiteral("…")));
}

void TestCard::treatsEmptyTitleAsMissing()
{
    const LinkPreviewCardView empty(record(QString(), QString(), QStringLiteral("a.io")), std::nullopt, 400);
    const LinkPreviewCardView missing(record(std::nullopt, std::nullopt, QStringLiteral("a.io")), std::nullopt, 400);
    // Empty strings must lay out exactly like absent fields and add no blank lines.
    QCOMPARE(empty.fittingSize(), missing.fittingSize());
    QCOMPARE(empty.textLines(), QStringList { QStringLiteral("a.io") });
}

void TestCard::framesThumbnails_data()
{
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QSizeF>("frame");
    // Frames are capped at the card width of 400 and a height of 160. A 1200 × 630 picture fills
    // 400 × 160, a picture within both limits keeps its size, and a 60 × 1000 picture keeps its
    // width but is cut to 160.
    QTest::newRow("wide picture") << QSize(1200, 630) << QSizeF(400, 160);
    QTest::newRow("small picture keeps its size") << QSize(100, 50) << QSizeF(100, 50);
    QTest::newRow("tall narrow picture") << QSize(60, 1000) << QSizeF(60, 160);
}

void TestCard::framesThumbnails()
{
    QFETCH(QSize, thumbnail);
    QFETCH(QSizeF, frame);
    const LinkPreviewData data = record(QStringLiteral("T"), std::nullopt, QStringLiteral("a.io"));
    const LinkPreviewCardView plain(data, std::nullopt, 400);
    const LinkPreviewCardView framed(data, bandedThumbnail(thumbnail.width(), thumbnail.height()), 400);
    // A thumbnail adds exactly the frame's height to the height of the text-only card.
    QCOMPARE(framed.fittingSize().height(), plain.fittingSize().height() + frame.height());
    // The card width is the wider of the frame and the text, rounded up to whole points.
    QCOMPARE(framed.fittingSize().width(), std::ceil(std::max(frame.width(), plain.fittingSize().width())));
}

void TestCard::fillsThumbnailFrameKeepingAspect()
{
    // 1200 × 630 fills 400 × 160 at a third of its size: 210 rows tall, 25 cut at top and bottom.
    const LinkPreviewData data = record(QStringLiteral("Title"), std::nullopt, QStringLiteral("a.io"));
    // Scaled by a third, the red band's 105 rows become 35, and 25 of those are cut. Rows 0–9 stay
    // red, green runs from row 10 to row 149, and blue fills rows 150–159.
    const std::optional<QImage> image = LinkPreviewCardRenderer::renderCard(data, bandedThumbnail(1200, 630), 400);
    QVERIFY(image);
    QCOMPARE(image->width(), 400);
    QVERIFY(near(image->pixelColor(200, 2), Qt::red, 8));       // the red band is 35 rows, 25 of them cut
    QVERIFY(near(image->pixelColor(200, 20), Qt::green, 8));
    QVERIFY(near(image->pixelColor(200, 80), Qt::green, 8));
    QVERIFY(near(image->pixelColor(200, 140), Qt::green, 8));
    QVERIFY(near(image->pixelColor(200, 157), Qt::blue, 8));
    QVERIFY(near(image->pixelColor(390, 165), cardBackground));  // the text block starts below the frame
}

void TestCard::narrowThumbnailSpansTheCard()
{
    // 60 × 120 under a title far wider: the frame is the card's width and the picture's height,
    // filled by the picture's middle (green) right to the card's edge.
    const LinkPreviewData data = record(QStringLiteral("A title far wider than sixty points"), std::nullopt, QStringLiteral("a.io"));
    // View and renderer get the same thumbnail so that the image size can be compared with the
    // fitting size.
    const LinkPreviewCardView view(data, bandedThumbnail(60, 120), 400);
    const std::optional<QImage> image = LinkPreviewCardRenderer::renderCard(data, bandedThumbnail(60, 120), 400);
    QVERIFY(image);
    // A card wider than 120 scales the 60-wide picture by more than 2. Fewer than 60 source rows
    // around row 60 then show, all inside the green band of rows 20–100.
    QVERIFY(image->width() > 120);
    QCOMPARE(QSizeF(image->size()), view.fittingSize());
    // Probes near both edges and in the middle show that the frame reaches across the full card
    // width.
    for (const int x : { 5, image->width() / 2, image->width() - 6 })
        QVERIFY2(near(image->pixelColor(x, 60), Qt::green, 8), qPrintable(QString::number(x)));
    QVERIFY(near(image->pixelColor(image->width() - 6, 125), cardBackground)); // the text block below
}

void TestCard::rendersAtPixelRatioAndFallsBack()
{
    const LinkPreviewData data = record(QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("a.io"));
    const LinkPreviewCardView view(data, std::nullopt, 400);
    // At a pixel ratio of 2 the pixel size doubles, while the device-independent size still equals
    // the fitting size.
    const std::optional<QImage> sharp = LinkPreviewCardRenderer::renderCard(data, std::nullopt, 400, 2.0);
    QVERIFY(sharp);
    QCOMPARE(sharp->devicePixelRatio(), 2.0);
    QCOMPARE(sharp->deviceIndependentSize(), view.fittingSize());
    QCOMPARE(sharp->size(), (view.fittingSize() * 2).toSize());

    // The fallback returns an image directly rather than an optional, with the same size and card
    // colour.
    const QImage fallback = LinkPreviewCardRenderer::renderCardFallback(data, std::nullopt, 400);
    QCOMPARE(QSizeF(fallback.size()), view.fittingSize());
    QVERIFY(near(fallback.pixelColor(fallback.width() - 5, fallback.height() / 2), cardBackground));
}

QTEST_MAIN(TestCard)
#include "test_card.moc"
