#include "platform/dictation/DictationEngine.h"

#include "platform/dictation/DictationEngineExports.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

// Beside the application first, so that a moved installation finds its own copy; then where the
// build wrote it.
QLibrary* engineLibrary()
{
    static QLibrary* const library = []() -> QLibrary* {
        QStringList candidates;
        if (QCoreApplication::instance())
            candidates << QDir(QCoreApplication::applicationDirPath()).filePath(DictationEngine::libraryFileName());
        candidates << QStringLiteral(TAVIX_DICTATION_ENGINE_PATH);
        QString errors;
        for (const QString& path : std::as_const(candidates)) {
            auto* candidate = new QLibrary(path);
            if (candidate->load())
                return candidate;
            errors += QLatin1Char('\n') + candidate->errorString();
            delete candidate;
        }
        qWarning("Tavix: dictation is not available, its engine could not be loaded:%s", qPrintable(errors));
        return nullptr;
    }();
    return library;
}

template <typename Function>
Function* resolve(const char* name)
{
    QLibrary* library = engineLibrary();
    return library ? reinterpret_cast<Function*>(library->resolve(name)) : nullptr;
}

} // namespace

namespace DictationEngine {

QString libraryFileName()
{
    return QStringLiteral(TAVIX_DICTATION_ENGINE_FILE);
}

std::unique_ptr<AudioInput> makeMicrophoneInput()
{
    auto* make = resolve<decltype(tavixDictationMakeMicrophoneInput)>("tavixDictationMakeMicrophoneInput");
    return std::unique_ptr<AudioInput>(make ? make() : nullptr);
}

std::unique_ptr<Recognizer> makeRecognizer()
{
    auto* make = resolve<decltype(tavixDictationMakeRecognizer)>("tavixDictationMakeRecognizer");
    return std::unique_ptr<Recognizer>(make ? make() : nullptr);
}

bool hasSpeechModel()
{
    auto* has = resolve<decltype(tavixDictationHasSpeechModel)>("tavixDictationHasSpeechModel");
    return has && has();
}

} // namespace DictationEngine
