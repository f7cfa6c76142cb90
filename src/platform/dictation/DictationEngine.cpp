/*
 * Loads the dictation engine library on first use through one shared LazyLibrary and resolves its
 * exported C functions by name. Each maker returns null, and hasSpeechModel() returns false, when
 * its symbol cannot be resolved.
 */
#include "platform/dictation/DictationEngine.h"

#include "platform/dictation/DictationEngineExports.h"

#include "platform/LazyLibrary.h"

namespace {

LazyLibrary& engineLibrary()
{
    // A function-local static: it is built on the first call and reused afterwards, and C++ makes
    // that first initialisation thread-safe.
    static LazyLibrary library(DictationEngine::libraryFileName(), QStringLiteral(TAVIX_DICTATION_ENGINE_PATH),
        QStringLiteral("dictation is not available"));
    return library;
}

template <typename Function>
Function* resolve(const char* name)
{
    return engineLibrary().resolve<Function>(name);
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
    // The raw pointer from the library becomes owned here, matching the exports' rule that the
    // caller owns what is made.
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
