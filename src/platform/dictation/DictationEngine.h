#pragma once

#include "platform/dictation/AudioInput.h"

#include <QString>
#include <QStringList>

#include <memory>

// Turns 16 kHz mono samples into text, one text per utterance. One thread uses one object.
class Recognizer {
public:
    virtual ~Recognizer() = default;

    virtual bool isReady() const = 0;
    // Returns the utterances that ended within these samples.
    virtual QStringList process(const qint16* samples, qsizetype count) = 0;
    // Ends the utterance in progress and returns its text, if it had any.
    virtual QString finish() = 0;
};

// The microphone and the recogniser need the sound system's and the speech recogniser's libraries,
// whose loading would take a good part of the application's start. They live in a library of their
// own, the dictation engine, loaded the first time dictation needs one of them. Any thread.
namespace DictationEngine {

// The engine library's file, as the build places it beside the application.
QString libraryFileName();

// Null when the engine library cannot be loaded (a warning says why, once).
std::unique_ptr<AudioInput> makeMicrophoneInput();
std::unique_ptr<Recognizer> makeRecognizer();
// Whether the recogniser's speech model is installed; false without the engine library.
bool hasSpeechModel();

} // namespace DictationEngine
