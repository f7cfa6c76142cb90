#pragma once

#include <QChar>
#include <QString>

// Text the user hands to the terminal (a paste, dropped file names) must not act on the terminal
// or the line discipline by itself: a control character could start an escape sequence, end a
// bracketed paste early, or raise a signal whose flush drops the paste's opening marker, so that
// the shell runs the rest as typed commands.
namespace PastedText {

// C0 controls, DEL and C1 controls.
bool isControlCharacter(QChar c);

// The text as it is typed for a paste: the paste markers and every control character other than
// TAB, LF and CR removed, and line ends turned into CR (the Return key).
QString cleaned(QString text);

} // namespace PastedText
