// The label keeps its text's measure between layouts and paints; whatever it is asked, it must
// answer as a fresh measure would, however the text and the font changed since.

#include "terminal/PaneWidgets.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QtTest>

namespace {

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// What the label must show and ask for, measured afresh.
void verifyAgainstFreshMeasure(const ElidedLabel& label)
{
    const QFontMetrics metrics(label.font());
    QCOMPARE(label.shownText(), metrics.elidedText(oneLine(label.text()), Qt::ElideRight, label.width()));
    QCOMPARE(label.sizeHint(), QSize(metrics.horizontalAdvance(label.text()), metrics.height()));
}

QFont labelFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.12);
    return font;
}

} // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT

private slots:
    void answersAsAFreshMeasure_data();
    void answersAsAFreshMeasure();
};

void TestElidedLabel::answersAsAFreshMeasure_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("widthChange"); // added to the second text's own width
    QTest::addColumn<int>("secondPixelSize");

    const QString longTitle(200, QLatin1Char('w'));
    QTest::newRow("fits") << QStringLiteral("Page 3") << QStringLiteral("Page 3") << 10 << 16;
    QTest::newRow("exactly as wide as the text") << QStringLiteral("Page 3") << QStringLiteral("Page 3") << 0 << 16;
    // A pixel narrower than the rounded-up advance: the text's fraction of a pixel decides.
    for (const QString& title : { QStringLiteral("Page 3"), QStringLiteral("Notes"), QStringLiteral("Page 12"),
                                  QStringLiteral("All Projects") })
        QTest::addRow("a pixel too narrow for \"%s\"", qPrintable(title)) << title << title << -1 << 16;
    QTest::newRow("long text, then a short one") << longTitle << QStringLiteral("Notes") << 0 << 16;
    QTest::newRow("short text, then a long one") << QStringLiteral("Notes") << longTitle << -400 << 16;
    QTest::newRow("line breaks shown as spaces") << QStringLiteral("a") << QStringLiteral("first\nsecond\rthird") << 30 << 16;
    QTest::newRow("larger font after measuring") << QStringLiteral("Page 3") << QStringLiteral("Page 3") << 0 << 24;
    QTest::newRow("smaller font after measuring") << longTitle << longTitle << -100 << 10;
    QTest::newRow("empty") << QStringLiteral("Page 3") << QString() << 0 << 16;
}

void TestElidedLabel::answersAsAFreshMeasure()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, widthChange);
    QFETCH(int, secondPixelSize);

    ElidedLabel label(first, labelFont(16), Qt::white);
    label.resize(label.sizeHint());
    verifyAgainstFreshMeasure(label);

    label.setText(second);
    label.setFont(labelFont(secondPixelSize));
    const qreal advance = QFontMetricsF(label.font()).horizontalAdvance(oneLine(second));
    label.resize(std::max(0, int(std::ceil(advance)) + widthChange), label.sizeHint().height());
    verifyAgainstFreshMeasure(label);
}

QTEST_MAIN(TestElidedLabel)
#include "test_elided_label.moc"
