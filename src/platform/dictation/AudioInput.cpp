/*
 * Plays a WAV file into dictation as if it were a recording. start() decodes the whole file to
 * 16-bit samples, stores them little-endian in a new QBuffer and returns that buffer as the
 * device. The format reports the recogniser rate, one channel and Int16. stop() deletes the
 * buffer, and start() calls it first, so at most one buffer exists.
 */
#include "platform/dictation/AudioInput.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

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
    // Two bytes per sample: 16000 samples make 32000 bytes.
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
        // Appending at the end and then returning to the old position keeps data the reader has
        // not yet consumed where it expects it.
        buffer->seek(at); // the buffer signals readyRead itself
    });
    return m_buffer;
}

void WavFileInput::stop()
{
    delete m_buffer;
    m_buffer = nullptr;
}
