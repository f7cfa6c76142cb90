// Throughput and memory of the terminal emulator, each against a reference measured in this run.
#include "BenchSupport.h"
#include "terminal/emulator/TerminalEmulator.h"
#include "terminal/emulator/TerminalEmulatorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>

#include <malloc.h>
#include <vterm.h>

#include <cstdio>
#include <algorithm>
#include <functional>

using tavix::terminal::TerminalEmulator;

using bench::bestOf;
using bench::printRatio;

namespace {

constexpr int Rows = 50;
constexpr int Columns = 200;
constexpr qsizetype TotalBytes = 30 * 1024 * 1024;
constexpr qsizetype ReadSize = 64 * 1024;   // what one wake-up of the pty hands over at most, roughly

struct Random {
    uint32_t state = 12345;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    int below(int n) { return int((next() >> 8) % uint32_t(n)); }
};

// Output like a busy coloured program: words in 16, 256 and true colours, bold and underline,
// box drawing and wide characters, line ends, now and then a cursor jump and an erased line.
QByteArray mixedOutput(qsizetype size)
{
    static const char* words[] = {"build", "compile", "error:", "warning", "src/main.cpp", "42", "return", "const",
                                  "std::vector<int>", "ok", "passed", "->", "{", "}", "();", "value", "the", "agent"};
    QByteArray out;
    out.reserve(size + 256);
    Random random;
    int column = 0;
    while (out.size() < size) {
        switch (random.below(10)) {
        case 0: out += "\x1b[3" + QByteArray::number(random.below(8)) + "m"; break;
        case 1: out += "\x1b[38;5;" + QByteArray::number(random.below(256)) + "m"; break;
        case 2: {
            // True colours from a theme-sized set, as highlighters and gradients use them.
            const int shade = random.below(512);
            out += "\x1b[38;2;" + QByteArray::number(shade * 37 % 256) + ";" + QByteArray::number(shade * 91 % 256)
                   + ";" + QByteArray::number(shade * 13 % 256) + "m";
            break;
        }
        case 3: out += random.below(2) ? "\x1b[1m" : "\x1b[4m"; break;
        case 4: out += "\x1b[0m"; break;
        default: break;
        }
        const int kind = random.below(40);
        QByteArray word;
        if (kind == 0)
            word = "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x82";   // box drawing, three cells
        else if (kind == 1)
            word = "\xe4\xb8\xad\xe6\x96\x87";                // two wide characters, four cells
        else
            word = words[random.below(int(sizeof words / sizeof *words))];
        out += word;
        out += ' ';
        column += int(word.size()) + 1;
        if (column > Columns - 20 || random.below(12) == 0) {
            out += "\x1b[0m\r\n";
            column = 0;
            if (random.below(50) == 0)
                out += "\x1b[" + QByteArray::number(1 + random.below(Rows)) + ";1H\x1b[2K";
        }
    }
    return out;
}

template <typename Feed>
void feedInReads(const QByteArray& data, Feed feed)
{
    for (qsizetype at = 0; at < data.size(); at += ReadSize)
        feed(data.constData() + at, size_t(std::min(ReadSize, data.size() - at)));
}

double parserOnlySeconds(const QByteArray& data)
{
    VTerm* vt = vterm_new(Rows, Columns);
    vterm_set_utf8(vt, 1);
    static const VTermParserCallbacks callbacks = {
        [](const char*, size_t, void*) { return 1; },
        [](unsigned char, void*) { return 1; },
        [](const char*, size_t, void*) { return 1; },
        [](const char*, const long*, int, const char*, char, void*) { return 1; },
        [](const char*, size_t, void*) { return 1; },
        [](const char*, size_t, void*) { return 1; },
        [](int, int, void*) { return 1; },
    };
    vterm_parser_set_callbacks(vt, &callbacks, nullptr);
    const double seconds = bestOf(1, [&] { feedInReads(data, [&](const char* p, size_t n) { vterm_input_write(vt, p, n); }); });
    vterm_free(vt);
    return seconds;
}

double vtermScreenSeconds(const QByteArray& data)
{
    VTerm* vt = vterm_new(Rows, Columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const double seconds = bestOf(1, [&] {
        feedInReads(data, [&](const char* p, size_t n) { vterm_input_write(vt, p, n); });
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vt);
    return seconds;
}

double modelSeconds(const QByteArray& data)
{
    TerminalEmulator emulator(Rows, Columns);
    return bestOf(1, [&] { feedInReads(data, [&](const char* p, size_t n) { emulator.feed(p, n); }); });
}

double widgetSeconds(const QByteArray& data)
{
    TerminalEmulatorView view;
    const QSize cell = view.cellSize();
    view.resize(cell.width() * Columns, cell.height() * Rows);
    view.show();
    QApplication::processEvents();
    const double seconds = bestOf(1, [&] {
        feedInReads(data, [&](const char* p, size_t n) {
            view.emulator().feed(p, n);
            QApplication::processEvents();   // the event loop turn between two reads: timers, painting
        });
        view.repaint();   // the last frame
    });
    return seconds;
}

double scrollbackMemoryRatio()
{
    // 10,000 history lines of 80 columns, a colour change every few words.
    QByteArray data;
    Random random;
    qsizetype visibleCharacters = 0;
    const int lines = 10000 + 50;
    for (int line = 0; line < lines; ++line) {
        int column = 0;
        while (column < 80) {
            data += "\x1b[38;5;" + QByteArray::number(random.below(16)) + "m";
            const int length = std::min(80 - column, 4 + random.below(8));
            for (int i = 0; i < length; ++i)
                data += char('a' + random.below(26));
            column += length;
        }
        data += "\x1b[0m\r\n";
        if (line >= 50)
            visibleCharacters += 80;
    }
    // Blocks in use, both those from the heap and those mapped on their own (large ones).
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    malloc_trim(0);
    const size_t before = inUse();
    auto* emulator = new TerminalEmulator(50, 80);
    emulator->feed(data);
    const size_t after = inUse();
    const bool complete = emulator->screen().scrollback().size() == 10000;
    delete emulator;
    if (!complete)
        return 1e9;
    return double(after - before) / double(visibleCharacters);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray data = mixedOutput(TotalBytes);
    const double megabytes = double(data.size()) / (1024.0 * 1024.0);

    // Each figure is the best of several passes, and the passes of the four take turns, so that a
    // burst of load on a busy machine falls on all of them rather than on one. The parser and the
    // model, whose ratio is the closest to its target, run right after each other (the slow
    // VTermScreen pass last), so that both see the machine alike.
    double parser = 1e9, vtermScreen = 1e9, model = 1e9, widget = 1e9;
    for (int pass = 0; pass < 6; ++pass) {
        parser = std::min(parser, parserOnlySeconds(data));
        model = std::min(model, modelSeconds(data));
        widget = std::min(widget, widgetSeconds(data));
        vtermScreen = std::min(vtermScreen, vtermScreenSeconds(data));
    }
    const double memory = scrollbackMemoryRatio();

    std::fprintf(stderr, "terminal bench: %.0f MB at %dx%d: parser %.1f MB/s, VTermScreen %.1f MB/s, model %.1f MB/s, "
                         "widget %.1f MB/s\n",
                 megabytes, Rows, Columns, megabytes / parser, megabytes / vtermScreen, megabytes / model,
                 megabytes / widget);
    printRatio("terminal_vs_vtermscreen", vtermScreen / model, ">=", 4);
    printRatio("terminal_vs_parser_limit", parser / model, ">=", 0.75);
    printRatio("terminal_widget_vs_model", model / widget, ">=", 0.7);
    printRatio("terminal_scrollback_memory", memory, "<=", 5);
    return 0;
}
