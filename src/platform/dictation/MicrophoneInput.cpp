/*
 * Opens the default audio input through Qt Multimedia and reports the sample layout it delivers as
 * a PcmAudio::Format, so the caller can build a converter for it. start asks for 16 kHz mono
 * 16-bit first and falls back to the device's preferred format. start and the destructor both call
 * stop first, so at most one owned QAudioSource exists at a time.
 */
#include "platform/dictation/MicrophoneInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

// Maps a Qt format onto the four sample formats the converter reads; any other sample format, or a
// rate or channel count outside the Format::isValid range, gives nothing.
std::optional<PcmAudio::Format> pcmFormat(const QAudioFormat& format)
{
    PcmAudio::Format pcm;
    pcm.sampleRate = format.sampleRate();
    pcm.channelCount = format.channelCount();
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        pcm.sampleFormat = PcmAudio::SampleFormat::UInt8;
        break;
    case QAudioFormat::Int16:
        pcm.sampleFormat = PcmAudio::SampleFormat::Int16;
        break;
    case QAudioFormat::Int32:
        pcm.sampleFormat = PcmAudio::SampleFormat::Int32;
        break;
    case QAudioFormat::Float:
        pcm.sampleFormat = PcmAudio::SampleFormat::Float;
        break;
    default:
        return std::nullopt;
    }
    if (!pcm.isValid())
        return std::nullopt;
    return pcm;
}

} // namespace

MicrophoneInput::MicrophoneInput() = default;

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

bool MicrophoneInput::isPresent() const
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

QIODevice* MicrophoneInput::start(PcmAudio::Format& format)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    QAudioFormat wanted;
    wanted.setSampleRate(PcmAudio::kRecognizerSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    const QAudioFormat chosen = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    const std::optional<PcmAudio::Format> pcm = pcmFormat(chosen);
    if (!pcm)
        return nullptr;
    m_source = new QAudioSource(device, chosen);
    QIODevice* input = m_source->start();
    // A source that fails to start is deleted through stop, which also resets m_source to null.
    if (!input) {
        stop();
        return nullptr;
    }
    format = *pcm;
    return input;
}

void MicrophoneInput::stop()
{
    if (!m_source)
        return;
    m_source->stop();
    delete m_source;
    m_source = nullptr;
}
