#include "app/shell/StartupHeap.h"

#include <QtTest>

#include <cstdlib>
#include <thread>

namespace {

// Made before anything else, as the application makes it.
StartupHeap* startupHeap = nullptr;

bool inHugePages(const void* block, std::size_t size)
{
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    return from >= startupHeap->hugePagesFrom() && from + size <= startupHeap->hugePagesTo();
}

} // namespace

// Where the start's memory comes from once the heap is laid out: the range that huge pages can back.
class StartupHeapTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]"))
            QSKIP("this system offers no huge pages");
        QVERIFY(startupHeap->hugePagesTo() > startupHeap->hugePagesFrom());
    }

    void blocksOfTheStartLieInTheRange_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("otherThread");
        // Blocks too large for the free lists of small blocks, which may hold memory freed earlier.
        QTest::newRow("block") << qsizetype(512 * 1024) << false;
        // The backing image of a 1200 x 800 window, which would otherwise get a mapping of its own.
        QTest::newRow("window's backing image") << qsizetype(1200 * 800 * 4) << false;
        // The store and the fonts are read on threads of their own: without one heap for every
        // thread, their memory would come from heaps of their own.
        QTest::newRow("block, other thread") << qsizetype(512 * 1024) << true;
    }

    void blocksOfTheStartLieInTheRange()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, otherThread);
        void* block = nullptr;
        const auto allocate = [&] { block = std::malloc(std::size_t(size)); };
        if (otherThread)
            std::thread(allocate).join();
        else
            allocate();
        QVERIFY(block);
        const bool inside = inHugePages(block, std::size_t(size));
        std::free(block);
        QVERIFY(inside);
    }
};

int main(int argc, char** argv)
{
    StartupHeap heap;
    startupHeap = &heap;
    StartupHeapTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_heap.moc"
