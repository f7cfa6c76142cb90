#include "editor/spelling/SpellingEngineExports.h"

#include <link-grammar/link-includes.h>

namespace {

// The library reports on stderr whatever it meets while loading (locales, dictionary notes); the
// checker says itself what the user needs to know.
void discardMessage(lg_errinfo*, void*) { }

constexpr int parseSecondsLimit = 1;
// Linkages looked at for one that keeps every rule: with only the first, sound sentences whose
// first linkage breaks a rule read as unparsed.
constexpr int linkagesLookedAt = 100;

struct Handles {
    Dictionary dictionary = nullptr;
    Parse_Options options = nullptr;
    ~Handles()
    {
        if (options)
            parse_options_delete(options);
        if (dictionary)
            dictionary_delete(dictionary);
    }
};

class LinkGrammarChecker final : public GrammarChecker {
public:
    explicit LinkGrammarChecker(std::unique_ptr<Handles> handles)
        : m_handles(std::move(handles))
    {
    }

    std::optional<bool> parses(const QString& sentence) override;

private:
    std::unique_ptr<Handles> m_handles;
};

std::optional<bool> LinkGrammarChecker::parses(const QString& sentence)
{
    parse_options_reset_resources(m_handles->options);
    Sentence parsed = sentence_create(sentence.toUtf8().constData(), m_handles->dictionary);
    if (!parsed)
        return std::nullopt;
    std::optional<bool> result;
    if (sentence_split(parsed, m_handles->options) >= 0) {
        // A linkage found may still break a rule checked after it; the sentence parses when one
        // of those looked at keeps them all.
        const int linkages = sentence_parse(parsed, m_handles->options);
        if (linkages > 0 && sentence_num_valid_linkages(parsed) > 0)
            result = true;
        else if (linkages >= 0 && !parse_options_resources_exhausted(m_handles->options))
            result = false;
    }
    sentence_delete(parsed);
    return result;
}

} // namespace

GrammarChecker* tavixSpellingOpenGrammar(const QString& language)
{
    lg_error_set_handler(discardMessage, nullptr);
    auto handles = std::make_unique<Handles>();
    handles->dictionary = dictionary_create_lang(language.toUtf8().constData());
    if (!handles->dictionary)
        return nullptr;
    handles->options = parse_options_create();
    parse_options_set_verbosity(handles->options, 0);
    parse_options_set_min_null_count(handles->options, 0);
    parse_options_set_max_null_count(handles->options, 0);
    parse_options_set_linkage_limit(handles->options, linkagesLookedAt);
    parse_options_set_spell_guess(handles->options, 0);
    parse_options_set_max_parse_time(handles->options, parseSecondsLimit);
    return new LinkGrammarChecker(std::move(handles));
}
