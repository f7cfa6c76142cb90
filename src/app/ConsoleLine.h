#pragma once

#include <QString>

#include <functional>

// Where the program's console lines go (font registration, the launch ping). The real one writes
// one UTF-8 line to standard output at once; tests hand in a collector.
using ConsoleSink = std::function<void(const QString& line)>;

void writeConsoleLine(const QString& line);
ConsoleSink standardOutput();
