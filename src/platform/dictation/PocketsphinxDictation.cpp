#include "platform/dictation/PocketsphinxDictation.h"

#include "platform/dictation/DictatedText.h"
#include "platform/dictation/DictationEngine.h"
#include "platform/dictation/SoundSettings.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QWidget>

// Lives on the worker thread: loads the model on first use and turns samples into utterances.
class RecognitionWorker final : public QObject {
    Q_OBJECT
public:
    void process(int session, const QVector<qint16>& samples)
    {
        if (!ensureRecognizer())
            return;
        if (session != m_session) {
            m_recognizer->finish(); // what is left of an abandoned session goes nowhere
            m_session = session;
        }
        for (const QString& text : m_recognizer->process(samples.constData(), samples.size()))
            emit recognised(session, text);
    }

    void end(int session)
    {
        if (m_recognizer && session == m_session) {
            const QString text = m_recognizer->finish();
            if (!text.isEmpty())
                emit recognised(session, text);
        }
        emit ended(session);
    }

signals:
    void recognised(int session, const QString& text);
    void ended(int session);

private:
    bool ensureRecognizer()
    {
        if (!m_recognizer && !m_failed) {
            m_recognizer = DictationEngine::makeRecognizer();
            m_failed = !m_recognizer || !m_recognizer->isReady();
        }
        return !m_failed;
    }

    std::unique_ptr<Recognizer> m_recognizer;
    bool m_failed = false;
    int m_session = 0;
};

PocketsphinxDictation::PocketsphinxDictation(std::unique_ptr<AudioInput> input, QObject* parent)
    : Dictation(parent)
    , m_audio(std::move(input))
{
    m_worker = new RecognitionWorker;
    m_worker->moveToThread(&m_thread);
    // Deleted on its own thread as that thread ends. (A deferred delete would never run when the
    // engine goes with the application object, after the event loops are gone.)
    connect(&m_thread, &QThread::finished, m_worker, [worker = m_worker] { delete worker; }, Qt::DirectConnection);
    connect(this, &PocketsphinxDictation::samplesRecorded, m_worker, &RecognitionWorker::process);
    connect(this, &PocketsphinxDictation::sessionEnded, m_worker, &RecognitionWorker::end);
    connect(m_worker, &RecognitionWorker::recognised, this, &PocketsphinxDictation::deliver);
    connect(m_worker, &RecognitionWorker::ended, this, &PocketsphinxDictation::forget);
    m_thread.setObjectName(QStringLiteral("dictation"));
    m_thread.start(QThread::LowPriority);
}

PocketsphinxDictation::~PocketsphinxDictation()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

Dictation::Authorization PocketsphinxDictation::authorizationStatus() const
{
    if (!DictationEngine::hasSpeechModel() || !audio() || !audio()->isPresent())
        return Authorization::Other;
    return Authorization::Authorized;
}

void PocketsphinxDictation::requestAccess(std::function<void(bool granted)> answer)
{
    // Nothing to ask on this system: access is whatever the sound server allows.
    answer(authorizationStatus() == Authorization::Authorized);
}

void PocketsphinxDictation::start(QWidget* textView)
{
    if (!textView)
        return;
    if (!m_session) {
        PcmAudio::Format format;
        m_input = audio() ? audio()->start(format) : nullptr;
        if (!m_input)
            return;
        m_converter = std::make_unique<PcmAudio::Converter>(format);
        m_session = ++m_lastSession;
        connect(m_input, &QIODevice::readyRead, this, &PocketsphinxDictation::readAudio);
    }
    // Already listening: the words from now on go to the new view.
    m_targets.insert(m_session, textView);
    connect(textView, &QObject::destroyed, this, &PocketsphinxDictation::targetDestroyed, Qt::UniqueConnection);
}

AudioInput* PocketsphinxDictation::audio() const
{
    if (!m_audio)
        m_audio = DictationEngine::makeMicrophoneInput();
    return m_audio.get();
}

void PocketsphinxDictation::readAudio()
{
    if (!m_input || !m_session)
        return;
    const QVector<qint16> samples = m_converter->convert(m_input->readAll());
    if (!samples.isEmpty())
        emit samplesRecorded(m_session, samples);
}

void PocketsphinxDictation::stop()
{
    if (!m_session)
        return;
    readAudio();
    QObject::disconnect(m_input, nullptr, this, nullptr);
    m_audio->stop();
    m_input = nullptr;
    m_converter.reset();
    emit sessionEnded(m_session);
    m_session = 0;
}

void PocketsphinxDictation::targetDestroyed(QObject* view)
{
    // The view being dictated into is gone: nobody could stop the microphone any more. (A widget
    // announces its end while guarded pointers to it still hold it.)
    if (!m_session)
        return;
    const QObject* target = m_targets.value(m_session).data();
    if (!target || target == view)
        stop();
}

void PocketsphinxDictation::openMicrophoneSettings()
{
    openDesktopSoundSettings();
}

void PocketsphinxDictation::deliver(int session, const QString& text)
{
    if (QWidget* view = m_targets.value(session))
        typeDictatedText(view, text);
}

void PocketsphinxDictation::forget(int session)
{
    m_targets.remove(session);
}

Dictation& Dictation::applicationDictation()
{
    static QPointer<Dictation> instance;
    if (!instance)
        instance = new PocketsphinxDictation(nullptr, QCoreApplication::instance());
    return *instance;
}

#include "PocketsphinxDictation.moc"
