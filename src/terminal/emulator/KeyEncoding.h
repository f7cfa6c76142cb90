#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

namespace tavix::terminal {

// The bytes xterm sends for a key press to a program told "xterm-256color", with Alt sending ESC
// before the key (as other terminals do) rather than setting the eighth bit. `key` and `modifiers`
// are Qt's (KeypadModifier marks the numeric keypad); `text` is what the keyboard layout made of the
// press. `applicationCursorKeys` is the program's cursor key mode (DECCKM). Empty for a key that
// sends nothing.
QByteArray encodeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool applicationCursorKeys);

}  // namespace tavix::terminal
