#pragma once

#include "platform/dictation/DictationEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ps_decoder_s;
struct cmd_ln_s;

// The offline recogniser: 16 kHz mono samples in, one text per utterance out. An utterance ends
// where the recogniser hears speech stop. Not thread-safe; one thread uses one object. Part of the
// dictation engine library.
class SpeechRecognizer final : public Recognizer {
public:
    // The US English model of the distribution's package.
    static QString defaultModelDirectory();
    static bool hasModel(const QString& modelDirectory = defaultModelDirectory());

    explicit SpeechRecognizer(const QString& modelDirectory = defaultModelDirectory());
    ~SpeechRecognizer() override;

    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    bool isReady() const override { return m_decoder != nullptr; }
    QStringList process(const qint16* samples, qsizetype count) override;
    QString finish() override;

    // The whole transcript of a WAV file; nothing when the file or the model cannot be read.
    static std::optional<QString> transcribeWavFile(const QString& path, QString* error = nullptr);

private:
    QString endUtterance();

    cmd_ln_s* m_config = nullptr;
    ps_decoder_s* m_decoder = nullptr;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
};
