/*
 * Tests UpdateBanner, the strip that offers a newer version. The tests check its texts, fonts,
 * margins and background, where the download button sits, that the version is shown as plain text,
 * and that the download button passes only web addresses to an opener the test injects. Its child
 * widgets are found by object name.
 */
#include "workspace/UpdateBanner.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

class UpdateBannerTest : public QObject {
    Q_OBJECT
private slots:
    void textsAndLayout()
    {
        // The version "1.2.3" is inserted into the title as "(v1.2.3)".
        UpdateBanner banner(QStringLiteral("1.2.3"));
        // The width is fixed at 1200 and the height comes from the banner's own size hint, so only
        // the horizontal placement is in question.
        banner.resize(1200, banner.sizeHint().height());
        auto* title = banner.findChild<QLabel*>(QStringLiteral("updateBannerTitle"));
        auto* detail = banner.findChild<QLabel*>(QStringLiteral("updateBannerDetail"));
        auto* download = banner.findChild<QPushButton*>(QStringLiteral("updateBannerDownload"));
        QVERIFY(title && detail && download);
        QCOMPARE(title->text(), QStringLiteral("Update available (v1.2.3)"));
        QCOMPARE(detail->text(),
            QStringLiteral("Download, drag to Applications and replace. Your projects and pages are saved."));
        QCOMPARE(download->text(), QStringLiteral("Download"));
        QCOMPARE(title->font().pixelSize(), 14);
        QCOMPARE(detail->font().pixelSize(), 11);
        // Margins of 16 on the left and right and 10 on the top and bottom.
        QCOMPARE(banner.layout()->contentsMargins(), QMargins(16, 10, 16, 10));
        // The palette's window colour fills the background only because autoFillBackground is on.
        QCOMPARE(banner.palette().color(QPalette::Window), UpdateBanner::systemYellow());
        QVERIFY(banner.autoFillBackground());
        // The icon label must carry an actual image.
        QVERIFY(!banner.findChild<QLabel*>(QStringLiteral("updateBannerIcon"))->pixmap().isNull());

        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        // Texts on the left, the button against the right edge.
        QCOMPARE(download->geometry().right(), banner.width() - 16 - 1);
        QVERIFY(title->geometry().right() < download->geometry().left());
    }

    void versionIsShownAsPlainText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        // An empty version still gives the "(v)" brackets.
        QTest::newRow("empty") << QString() << QStringLiteral("Update available (v)");
        // Markup in the version appears literally in the title instead of being rendered.
        QTest::newRow("markup stays text") << QStringLiteral("<img src=x>2")
                                           << QStringLiteral("Update available (v<img src=x>2)");
    }

    void versionIsShownAsPlainText()
    {
        QFETCH(QString, version);
        QFETCH(QString, title);
        UpdateBanner banner(version);
        auto* label = banner.findChild<QLabel*>(QStringLiteral("updateBannerTitle"));
        QCOMPARE(label->text(), title);
        // Plain text format keeps a version containing tags from being read as rich text. The
        // detail label must be plain text too.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(banner.findChild<QLabel*>(QStringLiteral("updateBannerDetail"))->textFormat(), Qt::PlainText);
    }

    void downloadOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        // Only http and https addresses with a valid host open. An empty string, other schemes, a
        // missing host or a space in the host open nothing.
        QTest::newRow("https") << "https://example.com/tavix/download" << true;
        QTest::newRow("http") << "http://example.com/download" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not an address") << "http://exa mple.com" << false;
    }

    void downloadOpensOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        UpdateBanner banner(QStringLiteral("2.0"));
        banner.setDownloadAddress(address);
        QList<QUrl> opened;
        // The opener only records URLs, so clicks never launch anything.
        banner.setUrlOpener([&](const QUrl& url) { opened.append(url); });
        auto* download = banner.findChild<QPushButton*>(QStringLiteral("updateBannerDownload"));
        // Every press opens the page again; the banner stays as it was.
        download->click();
        download->click();
        // Two clicks give two opens, or none when the address is refused.
        QCOMPARE(opened.size(), opens ? 2 : 0);
        if (opens)
            QCOMPARE(opened.first(), QUrl(address));
        // Clicking leaves the banner's title as it was.
        QCOMPARE(banner.titleText(), QStringLiteral("Update available (v2.0)"));
    }
};

QTEST_MAIN(UpdateBannerTest)
#include "test_update_banner.moc"
