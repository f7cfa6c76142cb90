/*
 * Checks, without an application object, how Color::fromHex turns text into a colour and that the
 * fixed Palette colours hold their values. The data rows set the rules for parsing: a leading
 * hash, outer spaces and trailing punctuation are dropped, three digits are doubled, and eight
 * digits read alpha first. Lengths such as zero or five give opaque black. A scan that stops early
 * keeps the digits read so far.
 */
#include "app/Color.h"

#include <QTest>

class TestColor : public QObject {
    Q_OBJECT
private slots:
    void fromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("accent with hash") << "#0459FE" << QColor(4, 89, 254);
        QTest::newRow("accent bare") << "0459FE" << QColor(4, 89, 254);
        QTest::newRow("surrounding spaces") << " #EBECF0 " << QColor(235, 236, 240);
        QTest::newRow("three digits lower") << "fff" << QColor(255, 255, 255);
        QTest::newRow("three digits upper") << "FFF" << QColor(255, 255, 255);
        QTest::newRow("three digits doubled") << "f0a" << QColor(255, 0, 170);
        // Alpha comes first here: 0x80 is alpha 128 over pure red.
        QTest::newRow("alpha first") << "80FF0000" << QColor(255, 0, 0, 128);
        QTest::newRow("five digits") << "12345" << QColor(0, 0, 0);
        QTest::newRow("empty") << "" << QColor(0, 0, 0);
        QTest::newRow("lone hash") << "#" << QColor(0, 0, 0);
        QTest::newRow("no digit read, six") << "GGGGGG" << QColor(0, 0, 0);
        // Unlike the six-digit row, eight characters with nothing read leave alpha at zero too.
        QTest::newRow("no digit read, eight") << "GGGGGGGG" << QColor(0, 0, 0, 0);
        // The scan stops at G after reading 0x12, so the six-digit value is 0x000012 and only blue
        // gets 18.
        QTest::newRow("scan stops inside") << "12G456" << QColor(0, 0, 18);
        // The 0x prefix counts toward the six characters, so 0x0059FE gives green 89 and blue 254.
        QTest::newRow("0x prefix counts") << "0x59FE" << QColor(0, 89, 254);
        QTest::newRow("inner punctuation stays") << "#12-456#" << QColor(0, 0, 18);
        QTest::newRow("letters of another script are kept") << "é12345" << QColor(0, 0, 0);
        QTest::newRow("trailing non-alphanumerics trimmed") << "121418;!" << QColor(18, 20, 24);
    }

    void fromHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor color = Color::fromHex(text);
        // Channels are compared one by one, so a failing row shows which channel differs.
        QCOMPARE(color.red(), expected.red());
        QCOMPARE(color.green(), expected.green());
        QCOMPARE(color.blue(), expected.blue());
        QCOMPARE(color.alpha(), expected.alpha());
    }

    void palette()
    {
        QCOMPARE(Palette::appBackground(), QColor(0x12, 0x14, 0x18));
        QCOMPARE(Palette::appBorder(), QColor(0x24, 0x25, 0x29));
        QCOMPARE(Palette::appText(), QColor(0xEB, 0xEC, 0xF0));
        QCOMPARE(Palette::appAccent(), QColor(0x04, 0x59, 0xFE));
    }
};

QTEST_APPLESS_MAIN(TestColor)
#include "test_color.moc"
