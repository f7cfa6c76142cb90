/*
 * Writes one UTF-8 line to standard output, flushing so it appears at once.
 */
#include "app/ConsoleLine.h"

#include <cstdio>

void writeConsoleLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

ConsoleSink standardOutput()
{
    return [](const QString& line) { writeConsoleLine(line); };
}
