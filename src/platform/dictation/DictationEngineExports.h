#pragma once

#include "platform/dictation/DictationEngine.h"

#include <QtGlobal>

// What the dictation engine library offers, looked up by name when it is loaded. The caller owns
// what is made.
extern "C" {
Q_DECL_EXPORT AudioInput* tavixDictationMakeMicrophoneInput();
Q_DECL_EXPORT Recognizer* tavixDictationMakeRecognizer();
Q_DECL_EXPORT bool tavixDictationHasSpeechModel();
}
