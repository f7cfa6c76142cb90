#pragma once

#include "platform/dictation/Dictation.h"
#include "platform/dictation/PcmAudio.h"

#include <QHash>
#include <QPointer>
#include <QThread>

#include <memory>

class QAudioSource;
class QIODevice;
class RecognitionWorker;

// Offline dictation: the default audio input is recorded and recognised with pocketsphinx on a
// worker thread; each utterance is typed into the view dictation was started in. Ready (and so
// "authorised") when an input device and the speech model are both there; otherwise "other", and
// the dictation buttons do nothing.
class PocketsphinxDictation final : public Dictation {
    Q_OBJECT
public:
    explicit PocketsphinxDictation(QObject* parent = nullptr);
    ~PocketsphinxDictation() override;

    Authorization authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    void start(QWidget* textView) override;
    void stop() override;
    void openMicrophoneSettings() override;

signals:
    void samplesRecorded(int session, const QVector<qint16>& samples);
    void sessionEnded(int session);

private:
    void readAudio();
    void deliver(int session, const QString& text);
    void forget(int session);

    QThread m_thread;
    RecognitionWorker* m_worker = nullptr;
    QAudioSource* m_source = nullptr;
    QIODevice* m_input = nullptr;
    std::unique_ptr<PcmAudio::Converter> m_converter;
    int m_session = 0;      // the session being recorded; 0 when none
    int m_lastSession = 0;
    // Where each session's text goes; kept after a stop until its last words have arrived.
    QHash<int, QPointer<QWidget>> m_targets;
};
