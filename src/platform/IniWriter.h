#pragma once

#include <QIODevice>
#include <QMap>
#include <QString>
#include <QVariant>

// Writes settings as the INI text that QSettings (IniFormat) reads back to the same values: keys
// grouped into sections by their first path component, byte values as @ByteArray(...), QSettings'
// escapes, every value in quotes. QSettings' own writer escapes character by character and takes
// seconds for a store of tens of megabytes; this one streams plain runs straight to the device.
// False when the device refused a write.
bool writeIni(const QMap<QString, QVariant>& settings, QIODevice& device);
