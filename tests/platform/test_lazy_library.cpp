#include "platform/LazyLibrary.h"

#include <QRegularExpression>
#include <QtTest>

class LazyLibraryTest : public QObject {
    Q_OBJECT
private slots:
    // A library that cannot be had turns its feature off with one warning, however often it is asked.
    void missingLibraryWarnsOnceAndResolvesNothing()
    {
        LazyLibrary library(QStringLiteral("libtavix_not_there.so"), QStringLiteral("/nonexistent/libtavix_not_there.so"),
            QStringLiteral("the thing is off"));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Tavix: the thing is off, its library could not be loaded:\n.*not_there")));
        QVERIFY(!library.resolve<void()>("anything"));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QVERIFY(!library.resolve<void()>("anything"));
        QVERIFY(!library.resolve<int(int)>("somethingElse"));
    }
};

QTEST_MAIN(LazyLibraryTest)
#include "test_lazy_library.moc"
