#include "platform/dictation/AudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>

namespace {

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

WavFileInput::WavFileInput(QString path)
    : m_path(std::move(path))
{
}

WavFileInput::~WavFileInput()
{
    stop();
}

bool WavFileInput::isPresent() const
{
    return QFileInfo(m_path).isFile();
}

QIODevice* WavFileInput::start(PcmAudio::Format& format)
{
    stop();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > PcmAudio::kMaxWavBytes)
        return nullptr;
    const std::optional<QVector<qint16>> samples = PcmAudio::decodeWav(file.readAll());
    if (!samples)
        return nullptr;
    QByteArray bytes(samples->size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples->size(); ++i)
        qToLittleEndian(samples->at(i), bytes.data() + 2 * i);
    m_buffer = new QBuffer;
    m_buffer->open(QIODevice::ReadWrite);
    format = PcmAudio::Format{PcmAudio::kRecognizerSampleRate, 1, PcmAudio::SampleFormat::Int16};
    // Written once the caller listens, as a sound card delivers after start.
    QTimer::singleShot(0, m_buffer, [buffer = m_buffer, bytes] {
        const qint64 at = buffer->pos();
        buffer->seek(buffer->size());
        buffer->write(bytes);
        buffer->seek(at); // the buffer signals readyRead itself
    });
    return m_buffer;
}

void WavFileInput::stop()
{
    delete m_buffer;
    m_buffer = nullptr;
}
