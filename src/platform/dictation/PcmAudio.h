#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// Audio as the recogniser takes it: 16 kHz, one channel, signed 16-bit samples.
namespace PcmAudio {

constexpr int kRecognizerSampleRate = 16000;

enum class SampleFormat { UInt8, Int16, Int32, Float };

struct Format {
    int sampleRate = kRecognizerSampleRate;
    int channelCount = 1;
    SampleFormat sampleFormat = SampleFormat::Int16;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    bool isValid() const;
};

// Turns interleaved samples of any supported format into recogniser samples, chunk by chunk: the
// channels are averaged, then the rate is brought to 16 kHz (by averaging the frames of each
// output period when lowering it, by linear interpolation when raising it). A partial frame at
// the end of a chunk is kept for the next one.
class Converter {
public:
    explicit Converter(Format input);

    QVector<qint16> convert(const QByteArray& bytes);
    const Format& inputFormat() const { return m_input; }

private:
    void pushFrame(double value, QVector<qint16>& out);

    Format m_input;
    QByteArray m_pending;
    double m_step;            // input frames per output sample
    // lowering the rate
    double m_sum = 0;
    int m_count = 0;
    double m_nextBoundary;
    qint64 m_frameIndex = 0;
    // raising the rate
    bool m_havePrevious = false;
    double m_previous = 0;
    double m_outputTime = 0;
};

// The largest WAV file read whole.
constexpr qint64 kMaxWavBytes = 64 * 1024 * 1024;

// The samples of a RIFF/WAVE file (PCM 8/16/32-bit or 32-bit float, 1 to 8 channels), converted for
// the recogniser. Malformed or unsupported bytes give nothing and a reason in `error`.
std::optional<QVector<qint16>> decodeWav(const QByteArray& bytes, QString* error = nullptr);

} // namespace PcmAudio
