#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// Writes plain text as an RTF document in Cocoa's dialect: one run in the system font at the given
// size and colour, no paragraph style, no document attributes. Used for pages converted from the
// older stored form.
QByteArray plainTextToRtf(const QString& text, double fontPointSize, const QColor& color);
