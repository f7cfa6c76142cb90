#include "terminal/emulator/TerminalEmulator.h"

#include <QCoreApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using tavix::terminal::TerminalEmulator;

namespace {

// Reads are cut at arbitrary places by the pseudo-terminal, and the window can be resized between
// any two of them; the screen must stay consistent through all of it.
void checkInvariants(const TerminalEmulator& emulator, int rows, int columns, std::vector<tavix::terminal::Cell>& cells)
{
    const auto& screen = emulator.screen();
    const QPoint cursor = emulator.cursorPosition();
    auto check = [&](bool holds, const char* what) {
        if (holds)
            return;
        std::fprintf(stderr, "%s: screen %dx%d (expected %dx%d), cursor row %d column %d\n", what, emulator.rows(),
                     emulator.columns(), rows, columns, cursor.y(), cursor.x());
        std::abort();
    };
    check(emulator.rows() == rows && emulator.columns() == columns, "size");
    check(cursor.x() >= 0 && cursor.x() < columns && cursor.y() >= 0 && cursor.y() < rows, "cursor outside");
    check(screen.scrollback().size() <= screen.scrollback().capacity(), "history over capacity");
    // The cursor's row and the newest history line are read the way the view reads them.
    screen.lineCells(screen.screenTopLine() + cursor.y(), cells);
    check(int(cells.size()) == columns, "row length");
    if (screen.firstLine() < screen.screenTopLine())
        (void)screen.lineText(screen.screenTopLine() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The emulator's hold timer needs an application object in this thread.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

// Seeds (tests/fixtures/terminal) are plain terminal output: the text is read from the front, the
// sizes and read lengths from the back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    int rows = input.ConsumeIntegralInRange(1, 60);
    int columns = input.ConsumeIntegralInRange(1, 120);
    TerminalEmulator emulator(rows, columns);
    std::vector<tavix::terminal::Cell> cells;
    // FUZZ_TRACE=1 prints what a found input did, to turn it into a test case.
    static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "start %dx%d\n", rows, columns);
    while (input.remaining_bytes() > 0) {
        const uint8_t action = input.ConsumeIntegral<uint8_t>();
        if (action < 8) {
            rows = input.ConsumeIntegralInRange(1, 60);
            columns = input.ConsumeIntegralInRange(1, 120);
            emulator.resize(rows, columns);
            if (trace)
                std::fprintf(stderr, "resize %dx%d\n", rows, columns);
        } else {
            const size_t length = input.ConsumeIntegralInRange<size_t>(1, action);
            const std::vector<uint8_t> piece = input.ConsumeBytes<uint8_t>(length);
            if (trace) {
                std::fprintf(stderr, "feed \"");
                for (uint8_t byte : piece)
                    std::fprintf(stderr, byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' ? "%c" : "\\x%02x", byte);
                std::fprintf(stderr, "\"\n");
            }
            emulator.feed(reinterpret_cast<const char*>(piece.data()), piece.size());
        }
        checkInvariants(emulator, rows, columns, cells);
    }
    (void)emulator.screen().text();
    return 0;
}
