#include "terminal/emulator/KeyEncoding.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace tavix::terminal {

namespace {

constexpr char Esc = '\x1b';

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4. 1 means none and is left out.
int modifierParameter(Qt::KeyboardModifiers modifiers)
{
    int parameter = 1;
    if (modifiers & Qt::ShiftModifier)
        parameter += 1;
    if (modifiers & Qt::AltModifier)
        parameter += 2;
    if (modifiers & Qt::ControlModifier)
        parameter += 4;
    return parameter;
}

// Cursor keys, Home and End: CSI <final> (SS3 <final> in application cursor mode), and
// CSI 1 ; <modifiers> <final> with modifiers, in either mode.
std::optional<char> cursorKeyFinal(int key)
{
    switch (key) {
    case Qt::Key_Up: return 'A';
    case Qt::Key_Down: return 'B';
    case Qt::Key_Right: return 'C';
    case Qt::Key_Left: return 'D';
    case Qt::Key_Home: return 'H';
    case Qt::Key_End: return 'F';
    case Qt::Key_Clear: return 'E';   // the keypad's middle key without Num Lock
    default: return std::nullopt;
    }
}

// Editing keys and F5 on: CSI <number> ~, and CSI <number> ; <modifiers> ~ with modifiers.
std::optional<int> tildeKeyNumber(int functionKey, int key)
{
    switch (key) {
    case Qt::Key_Insert: return 2;
    case Qt::Key_Delete: return 3;
    case Qt::Key_PageUp: return 5;
    case Qt::Key_PageDown: return 6;
    default: break;
    }
    static constexpr int FunctionNumbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
    if (functionKey >= 5 && functionKey <= 12)
        return FunctionNumbers[functionKey - 5];
    return std::nullopt;
}

QByteArray csi(int number, int parameter, char final)
{
    QByteArray bytes("\x1b[");
    if (number != 1 || parameter > 1)
        bytes += QByteArray::number(number);
    if (parameter > 1)
        bytes += ';' + QByteArray::number(parameter);
    return bytes + final;
}

// What the X keyboard library makes of Ctrl with a character: the control character where ASCII
// has one, and the old terminal's Ctrl+digit row (Ctrl+2 NUL, Ctrl+3 to Ctrl+7 ESC to US, Ctrl+8
// DEL); any other character is sent as it is.
char32_t withControl(char32_t ch)
{
    if ((ch >= '@' && ch < 0x7f) || ch == ' ')
        return ch & 0x1f;
    if (ch == '2')
        return 0;
    if (ch >= '3' && ch <= '7')
        return ch - '3' + 0x1b;
    if (ch == '8')
        return 0x7f;
    if (ch == '/')
        return 0x1f;
    if (ch == '?')
        return 0x7f;
    return ch;
}

// The character a key types: the layout's text when it is printable, otherwise (Ctrl turned the
// text into a control character, or there is none) the key's own ASCII character.
bool isPrintable(uint ch)
{
    return ch >= 0x20 && ch != 0x7f;
}

std::optional<char32_t> typedCharacter(int key, Qt::KeyboardModifiers modifiers, const QList<uint>& characters)
{
    if (characters.size() == 1 && isPrintable(characters[0]))
        return char32_t(characters[0]);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char32_t(modifiers & Qt::ShiftModifier ? key : key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return char32_t(key);
    return std::nullopt;
}

QByteArray withAlt(Qt::KeyboardModifiers modifiers, QByteArray bytes)
{
    if (modifiers & Qt::AltModifier)
        bytes.prepend(Esc);
    return bytes;
}

}  // namespace

QByteArray encodeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool applicationCursorKeys)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    modifiers &= Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int parameter = modifierParameter(modifiers);

    // F13 and on are F1 to F12 again with Shift, Ctrl, Ctrl+Shift, Alt (as xterm's key names have them).
    int functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35 ? key - Qt::Key_F1 + 1 : 0;
    int functionParameter = parameter;
    if (functionKey > 12) {
        static constexpr Qt::KeyboardModifiers Banks[] = {
            Qt::ShiftModifier, Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier, Qt::AltModifier};
        functionParameter = modifierParameter(modifiers | Banks[(functionKey - 13) / 12]);
        functionKey = (functionKey - 1) % 12 + 1;
    }

    if (const std::optional<char> final = cursorKeyFinal(key)) {
        if (parameter > 1)
            return csi(1, parameter, *final);
        return QByteArray(1, Esc) + (applicationCursorKeys ? 'O' : '[') + *final;
    }
    if (functionKey >= 1 && functionKey <= 4) {
        const char final = char('P' + functionKey - 1);
        if (functionParameter > 1)
            return csi(1, functionParameter, final);
        return QByteArray("\x1bO") + final;
    }
    if (const std::optional<int> number = tildeKeyNumber(functionKey, key))
        return csi(*number, functionKey ? functionParameter : parameter, '~');
    // The keypad's digits, operators and Enter (its other keys are the editing keys when Num Lock
    // is off) type their character, whatever the modifiers; Num Lock is taken to be on, so the
    // program's application keypad mode changes nothing, as in xterm.
    if (keypad && key == Qt::Key_Enter)
        return "\r";
    if (keypad && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QByteArray(1, char(key));

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return withAlt(modifiers, "\r");
    case Qt::Key_Tab:
        if (modifiers & Qt::ShiftModifier)
            return "\x1b[Z";
        return withAlt(modifiers, "\t");
    case Qt::Key_Backtab: return "\x1b[Z";
    case Qt::Key_Backspace: return withAlt(modifiers, ctrl ? "\x08" : "\x7f");
    case Qt::Key_Escape: return withAlt(modifiers, "\x1b");
    default: break;
    }

    // Several characters at once (a composed sequence) are typed as they are.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() > 1 && std::all_of(characters.begin(), characters.end(), isPrintable))
        return withAlt(modifiers, text.toUtf8());
    std::optional<char32_t> ch = typedCharacter(key, modifiers, characters);
    if (!ch)
        return text.isEmpty() ? QByteArray() : withAlt(modifiers, text.toUtf8());
    if (ctrl)
        ch = withControl(*ch);
    return withAlt(modifiers, QString::fromUcs4(&*ch, 1).toUtf8());
}

}  // namespace tavix::terminal
