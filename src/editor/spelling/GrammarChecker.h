#pragma once

#include <QString>

#include <memory>
#include <optional>

// A grammar parser for one language: whether it finds a complete linkage for a sentence (which
// GrammarRules reads to tell an error from English the parser does not know). Use an instance
// from one thread only.
class GrammarChecker {
public:
    virtual ~GrammarChecker() = default;

    // The dictionary of `language` ("en"); none when it is not installed or the spelling engine
    // cannot be loaded.
    static std::unique_ptr<GrammarChecker> open(const QString& language);

    // Whether `sentence` parses; none when the parser ran out of time or memory.
    virtual std::optional<bool> parses(const QString& sentence) = 0;
};
