/*
 * Wraps a pocketsphinx decoder loaded from a directory holding an acoustic model folder, a binary
 * language model and a pronunciation dictionary. process feeds 16 kHz samples in blocks and splits
 * them into utterances with the decoder's speech detector. An utterance starts lazily and ends at
 * the first block where speech, once heard, has stopped; finish closes whatever is still open.
 * transcribeWavFile runs a whole file through decodeWav and a fresh recognizer.
 */
#include "platform/dictation/SpeechRecognizer.h"

#include "platform/dictation/PcmAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <err.h>

namespace {

QString hmmPath(const QString& dir) { return dir + QStringLiteral("/en-us"); }
QString lmPath(const QString& dir) { return dir + QStringLiteral("/en-us.lm.bin"); }
QString dictPath(const QString& dir) { return dir + QStringLiteral("/cmudict-en-us.dict"); }

// Samples handed to the decoder at once; its voice detector works on frames of 10 ms.
constexpr qsizetype kBlock = 2048;

} // namespace

QString SpeechRecognizer::defaultModelDirectory()
{
    return QStringLiteral(TAVIX_POCKETSPHINX_MODELDIR "/en-us");
}

bool SpeechRecognizer::hasModel(const QString& dir)
{
    return QFileInfo(hmmPath(dir) + QStringLiteral("/mdef")).isFile() && QFileInfo(lmPath(dir)).isFile()
        && QFileInfo(dictPath(dir)).isFile();
}

// Missing files or a failed initialisation leave the decoder null, so isReady is false and process
// returns nothing.
SpeechRecognizer::SpeechRecognizer(const QString& modelDirectory)
{
    if (!hasModel(modelDirectory))
        return;
    // The library's log goes to stderr by default and is very chatty.
    err_set_logfp(nullptr);
    const QByteArray hmm = QFile::encodeName(hmmPath(modelDirectory));
    const QByteArray lm = QFile::encodeName(lmPath(modelDirectory));
    const QByteArray dict = QFile::encodeName(dictPath(modelDirectory));
    // The variadic argument list must end with a null pointer.
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), static_cast<char*>(nullptr));
    if (!m_config)
        return;
    m_decoder = ps_init(m_config);
}

SpeechRecognizer::~SpeechRecognizer()
{
    if (m_decoder)
        ps_free(m_decoder);
    if (m_config)
        cmd_ln_free_r(m_config);
}

QStringList SpeechRecognizer::process(const qint16* samples, qsizetype count)
{
    QStringList utterances;
    if (!m_decoder)
        return utterances;
    // Speech is checked after each block of up to kBlock samples, so an utterance ends on a block
    // boundary; at 16 kHz a block is 128 ms.
    for (qsizetype offset = 0; offset < count; offset += kBlock) {
        if (!m_inUtterance) {
            if (ps_start_utt(m_decoder) < 0)
                return utterances;
            m_inUtterance = true;
            m_heardSpeech = false;
        }
        const qsizetype n = std::min(kBlock, count - offset);
        ps_process_raw(m_decoder, samples + offset, size_t(n), FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(m_decoder);
        // Silence before any speech keeps the utterance open; only silence after speech closes it.
        if (inSpeech)
            m_heardSpeech = true;
        else if (m_heardSpeech) {
            const QString text = endUtterance();
            if (!text.isEmpty())
                utterances.append(text);
        }
    }
    return utterances;
}

QString SpeechRecognizer::finish()
{
    return m_inUtterance ? endUtterance() : QString();
}

QString SpeechRecognizer::endUtterance()
{
    // Both flags are cleared before ending, so even a failed end lets the next block start a new
    // utterance.
    m_inUtterance = false;
    m_heardSpeech = false;
    if (ps_end_utt(m_decoder) < 0)
        return {};
    const char* hypothesis = ps_get_hyp(m_decoder, nullptr);
    return hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
}

std::optional<QString> SpeechRecognizer::transcribeWavFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > PcmAudio::kMaxWavBytes) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    const std::optional<QVector<qint16>> samples = PcmAudio::decodeWav(file.readAll(), error);
    if (!samples)
        return std::nullopt;
    SpeechRecognizer recognizer;
    if (!recognizer.isReady()) {
        if (error)
            *error = QStringLiteral("the speech model could not be loaded");
        return std::nullopt;
    }
    QStringList parts = recognizer.process(samples->constData(), samples->size());
    const QString last = recognizer.finish();
    if (!last.isEmpty())
        parts.append(last);
    return parts.join(QLatin1Char(' '));
}
