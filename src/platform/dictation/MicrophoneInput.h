#pragma once

#include "platform/dictation/AudioInput.h"

class QAudioSource;

// The desktop's default audio input, recorded through Qt Multimedia; 16 kHz mono when the device
// offers it, otherwise its preferred format. Part of the dictation engine library.
class MicrophoneInput final : public AudioInput {
public:
    MicrophoneInput();
    ~MicrophoneInput() override;

    bool isPresent() const override;
    QIODevice* start(PcmAudio::Format& format) override;
    void stop() override;

private:
    QAudioSource* m_source = nullptr;
};
