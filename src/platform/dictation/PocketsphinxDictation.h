#pragma once

#include "platform/dictation/AudioInput.h"
#include "platform/dictation/Dictation.h"
#include "platform/dictation/PcmAudio.h"

#include <QHash>
#include <QPointer>
#include <QThread>

#include <memory>

class RecognitionWorker;

// Offline dictation: the audio input (the desktop's default one) is recorded and recognised with
// pocketsphinx on a worker thread; each utterance is typed into the view dictation was started in.
// "Authorised" when the input and the speech model are both there; otherwise "other", and the
// dictation buttons do nothing. Recording stops when the view it types into goes away.
class PocketsphinxDictation final : public Dictation {
    Q_OBJECT
public:
    // `input` null: the desktop's default audio input, opened when dictation first needs it.
    explicit PocketsphinxDictation(std::unique_ptr<AudioInput> input = nullptr, QObject* parent = nullptr);
    ~PocketsphinxDictation() override;

    Authorization authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    void start(QWidget* textView) override;
    void stop() override;
    void openMicrophoneSettings() override;

    bool isListening() const { return m_session != 0; }

signals:
    void samplesRecorded(int session, const QVector<qint16>& samples);
    void sessionEnded(int session);

private:
    // Null when there is no input to record from.
    AudioInput* audio() const;
    void readAudio();
    void deliver(int session, const QString& text);
    void forget(int session);
    void targetDestroyed(QObject* view);

    QThread m_thread;
    RecognitionWorker* m_worker = nullptr;
    mutable std::unique_ptr<AudioInput> m_audio;
    QIODevice* m_input = nullptr;
    std::unique_ptr<PcmAudio::Converter> m_converter;
    int m_session = 0;      // the session being recorded; 0 when none
    int m_lastSession = 0;
    // Where each session's text goes; kept after a stop until its last words have arrived.
    QHash<int, QPointer<QWidget>> m_targets;
};
