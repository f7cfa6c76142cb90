/*
 * Converts raw PCM in four sample formats, at any rate and channel count Format::isValid accepts,
 * into 16 kHz mono 16-bit samples, and reads such PCM out of RIFF/WAVE files. Converter keeps
 * state between convert calls: the bytes of an incomplete frame and the resampler's position. A
 * stream can therefore be fed in chunks of any size, but each input needs one Converter from start
 * to end. decodeWav walks the file's chunks, takes the format from the fmt chunk and converts the
 * first data chunk in one call.
 */
#include "platform/dictation/PcmAudio.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PcmAudio {

int Format::bytesPerSample() const
{
    switch (sampleFormat) {
    case SampleFormat::UInt8:
        return 1;
    case SampleFormat::Int16:
        return 2;
    case SampleFormat::Int32:
    case SampleFormat::Float:
        return 4;
    }
    return 0;
}

bool Format::isValid() const
{
    // The upper bounds keep a frame at most 128 bytes (32 channels of 4 bytes).
    return sampleRate >= 1000 && sampleRate <= 768000 && channelCount >= 1 && channelCount <= 32;
}

// m_step is input frames per output sample: 48000 Hz gives 3.0, 8000 Hz gives 0.5. The first
// averaging boundary lies one step in.
Converter::Converter(Format input)
    : m_input(input)
    , m_step(double(input.sampleRate) / kRecognizerSampleRate)
    , m_nextBoundary(m_step)
{
}

// Normalises one sample to about [-1, 1): unsigned 8-bit is offset by 128, signed formats are
// divided by their full scale, and NaN or infinite floats become 0 so they cannot spread through
// the averages.
static double sampleAt(const char* data, SampleFormat format)
{
    switch (format) {
    case SampleFormat::UInt8:
        return (static_cast<unsigned char>(*data) - 128) / 128.0;
    case SampleFormat::Int16:
        return qFromLittleEndian<qint16>(data) / 32768.0;
    case SampleFormat::Int32:
        return qFromLittleEndian<qint32>(data) / 2147483648.0;
    case SampleFormat::Float: {
        const quint32 bits = qFromLittleEndian<quint32>(data);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? value : 0.0;
    }
    }
    return 0;
}

static qint16 toInt16(double value)
{
    // Scaling 1.0 would give 32768, which a qint16 cannot hold, so the top is 32767/32768, giving
    // 32767; -1.0 gives -32768. Out-of-range floats are clamped here.
    return static_cast<qint16>(std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0));
}

QVector<qint16> Converter::convert(const QByteArray& bytes)
{
    QVector<qint16> out;
    // An invalid format converts nothing and keeps no bytes.
    if (!m_input.isValid())
        return out;
    m_pending.append(bytes);
    const int frameBytes = m_input.bytesPerFrame();
    const int sampleBytes = m_input.bytesPerSample();
    // Only whole frames are consumed: 1001 bytes of 16-bit stereo (4-byte frames) give 250 frames
    // and leave 1 byte in m_pending for the next call.
    const qsizetype frames = m_pending.size() / frameBytes;
    out.reserve(qsizetype(frames / m_step) + 2);
    const char* data = m_pending.constData();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int channel = 0; channel < m_input.channelCount; ++channel)
            sum += sampleAt(data + frame * frameBytes + channel * sampleBytes, m_input.sampleFormat);
        // Channels are averaged into one mono value before resampling.
        pushFrame(sum / m_input.channelCount, out);
    }
    m_pending.remove(0, frames * frameBytes);
    return out;
}

void Converter::pushFrame(double value, QVector<qint16>& out)
{
    // Lowering the rate (or keeping it): frames are summed until the frame count reaches the next
    // fractional boundary, then their mean is emitted. With step 3.0, each output is the mean of
    // three frames. With 44100 Hz (step 2.75625), boundaries at 2.76, 5.51, 8.27, 11.03, 13.78
    // give groups of 3, 3, 3, 3, then 2. At equal rates the step is 1.0, and each frame passes
    // straight through.
    if (m_step >= 1.0) {
        m_sum += value;
        ++m_count;
        ++m_frameIndex;
        if (m_frameIndex >= m_nextBoundary) {
            out.append(toInt16(m_sum / m_count));
            m_sum = 0;
            m_count = 0;
            m_nextBoundary += m_step;
        }
        return;
    }
    // Output sample times are measured in input frames; frame i stands at time i.
    if (!m_havePrevious) {
        m_havePrevious = true;
        m_previous = value;
        out.append(toInt16(value));
        m_outputTime = m_step;
        m_frameIndex = 1;
        return;
    }
    const double here = double(m_frameIndex);
    // Emits every output time in (here-1, here] by interpolating between the previous frame and
    // this one. With 8000 Hz input (step 0.5), frame 1 meets output times 0.5 and 1.0, giving the
    // midpoint and then the frame itself.
    while (m_outputTime <= here) {
        const double t = m_outputTime - (here - 1);
        out.append(toInt16(m_previous + (value - m_previous) * t));
        m_outputTime += m_step;
    }
    m_previous = value;
    ++m_frameIndex;
}

namespace {

// Stores the reason only when a string was passed and yields nullopt, so each check returns in one
// line.
std::nullopt_t fail(QString* error, const char* why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return std::nullopt;
}

} // namespace

std::optional<QVector<qint16>> decodeWav(const QByteArray& bytes, QString* error)
{
    // Oversized input is refused before any parsing.
    if (bytes.size() > kMaxWavBytes)
        return fail(error, "file too large");
    // Header: "RIFF", a 4-byte size that is not checked, then "WAVE"; chunks start at byte 12.
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0
        || std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF/WAVE file");

    std::optional<Format> format;
    const char* data = bytes.constData();
    qsizetype position = 12;
    // Each chunk is a 4-byte id, a little-endian 32-bit size and a body padded to an even length.
    // Chunks other than fmt and data are skipped.
    while (position + 8 <= bytes.size()) {
        const char* id = data + position;
        const quint32 declared = qFromLittleEndian<quint32>(data + position + 4);
        const qsizetype start = position + 8;
        // Writers that stream may leave the size unset; never read past the end.
        const qsizetype size = std::min<qsizetype>(declared, bytes.size() - start);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16)
                return fail(error, "short format chunk");
            // Format chunk layout: tag at offset 0, channels at 2, rate at 4, bits per sample at
            // 14.
            quint16 tag = qFromLittleEndian<quint16>(data + start);
            const quint16 channels = qFromLittleEndian<quint16>(data + start + 2);
            const quint32 rate = qFromLittleEndian<quint32>(data + start + 4);
            const quint16 bits = qFromLittleEndian<quint16>(data + start + 14);
            if (tag == 0xFFFE && size >= 26)
                tag = qFromLittleEndian<quint16>(data + start + 24); // the extensible sub-format
            Format f;
            // Huge rates are capped before the int cast so they cannot wrap negative; isValid then
            // rejects them.
            f.sampleRate = int(std::min<quint32>(rate, 1u << 30));
            f.channelCount = channels;
            // Tag 1 is integer PCM and tag 3 is IEEE float, as in the WAVE format. Other widths,
            // such as 24-bit, are refused.
            if (tag == 1 && bits == 8)
                f.sampleFormat = SampleFormat::UInt8;
            else if (tag == 1 && bits == 16)
                f.sampleFormat = SampleFormat::Int16;
            else if (tag == 1 && bits == 32)
                f.sampleFormat = SampleFormat::Int32;
            else if (tag == 3 && bits == 32)
                f.sampleFormat = SampleFormat::Float;
            else
                return fail(error, "unsupported sample encoding");
            if (!f.isValid())
                return fail(error, "unsupported rate or channel count");
            // A later fmt chunk replaces an earlier one.
            format = f;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!format)
                return fail(error, "data before format");
            Converter converter(*format);
            // The first data chunk ends the parse: a fresh converter handles it in one call,
            // anything after it is ignored, and a trailing partial frame is dropped.
            return converter.convert(QByteArray::fromRawData(data + start, size));
        }
        // Odd sizes skip one pad byte: a 9-byte chunk at position 12 moves the position to 12 + 8
        // + 9 + 1 = 30.
        position = start + size + (size & 1);
    }
    return fail(error, "no audio data");
}

} // namespace PcmAudio
