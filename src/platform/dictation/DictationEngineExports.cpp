/*
 * Each maker allocates with new and hands ownership to its caller. The model check defers to
 * SpeechRecognizer::hasModel().
 */
#include "platform/dictation/DictationEngineExports.h"

#include "platform/dictation/MicrophoneInput.h"
#include "platform/dictation/SpeechRecognizer.h"

AudioInput* tavixDictationMakeMicrophoneInput()
{
    return new MicrophoneInput;
}

Recognizer* tavixDictationMakeRecognizer()
{
    return new SpeechRecognizer;
}

bool tavixDictationHasSpeechModel()
{
    return SpeechRecognizer::hasModel();
}
