#include "platform/dictation/PocketsphinxDictation.h"

#include "platform/dictation/DictatedText.h"
#include "platform/dictation/SoundSettings.h"
#include "platform/dictation/SpeechRecognizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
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
            m_recognizer = std::make_unique<SpeechRecognizer>();
            m_failed = !m_recognizer->isReady();
        }
        return !m_failed;
    }

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    bool m_failed = false;
    int m_session = 0;
};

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

PocketsphinxDictation::PocketsphinxDictation(QObject* parent)
    : Dictation(parent)
{
    m_worker = new RecognitionWorker;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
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
    if (!SpeechRecognizer::hasModel() || QMediaDevices::defaultAudioInput().isNull())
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
    if (m_session) {
        // Already listening: the words from now on go to the new view.
        m_targets.insert(m_session, textView);
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return;
    QAudioFormat wanted;
    wanted.setSampleRate(PcmAudio::kRecognizerSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    const QAudioFormat format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    const std::optional<PcmAudio::Format> pcm = pcmFormat(format);
    if (!pcm)
        return;

    m_source = new QAudioSource(device, format, this);
    m_input = m_source->start();
    if (!m_input) {
        delete m_source;
        m_source = nullptr;
        return;
    }
    m_converter = std::make_unique<PcmAudio::Converter>(*pcm);
    m_session = ++m_lastSession;
    m_targets.insert(m_session, textView);
    connect(m_input, &QIODevice::readyRead, this, &PocketsphinxDictation::readAudio);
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
    m_source->stop();
    m_source->deleteLater();
    m_source = nullptr;
    m_input = nullptr;
    m_converter.reset();
    emit sessionEnded(m_session);
    m_session = 0;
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
        instance = new PocketsphinxDictation(QCoreApplication::instance());
    return *instance;
}

#include "PocketsphinxDictation.moc"
