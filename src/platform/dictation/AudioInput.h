#pragma once

#include "platform/dictation/PcmAudio.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <optional>

class QBuffer;
class QIODevice;
class QObject;

// Where dictation's sound comes from.
class AudioInput {
public:
    virtual ~AudioInput() = default;

    // Whether there is something to record from at all.
    virtual bool isPresent() const = 0;
    // Starts recording. The returned device, owned by this object, signals readyRead as sound
    // arrives, in `format`. Null when recording could not start.
    virtual QIODevice* start(PcmAudio::Format& format) = 0;
    virtual void stop() = 0;
};

// A WAV file played into dictation as if it were being recorded: all of its sound arrives just
// after start(). For checking recognition without a microphone.
class WavFileInput final : public AudioInput {
public:
    explicit WavFileInput(QString path);
    ~WavFileInput() override;

    bool isPresent() const override;
    QIODevice* start(PcmAudio::Format& format) override;
    void stop() override;

private:
    QString m_path;
    QBuffer* m_buffer = nullptr;
};
