#include "terminal/emulator/PastedText.h"

namespace PastedText {

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

QString cleaned(QString text)
{
    // The markers go first, until none is left (removing one can join the halves of another
    // around it); then the controls, so nothing left can start a sequence of its own.
    static const QString markers[] = {QStringLiteral("\x1b[200~"), QStringLiteral("\x1b[201~")};
    for (qsizetype before = -1; before != text.size();) {
        before = text.size();
        for (const QString& marker : markers)
            text.remove(marker);
    }
    text.removeIf([](QChar c) { return isControlCharacter(c) && c != u'\t' && c != u'\n' && c != u'\r'; });
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

} // namespace PastedText
