#pragma once

#include <QString>

class QWidget;

// Types recognised text into a text view the way an input method commits text, so the view treats
// it as typing (its change signals, undo, and the composer's binding all see it). A space is put
// in front when the text before the caret does not already end in white space. A view that takes
// no input-method text (read-only, disabled) is left alone; returns whether the text was typed.
bool typeDictatedText(QWidget* view, const QString& text);
