#pragma once

#include <QString>

#include <memory>
#include <optional>

// A link-grammar parser for one language. A sentence is taken as ungrammatical when the parser finds
// no complete linkage for it. Use an instance from one thread only.
class GrammarChecker {
public:
    ~GrammarChecker();

    // The dictionary of `language` ("en"); none when it is not installed.
    static std::unique_ptr<GrammarChecker> open(const QString& language);

    // Whether `sentence` parses; none when the parser ran out of time or memory.
    std::optional<bool> parses(const QString& sentence);

private:
    struct Handles;
    explicit GrammarChecker(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> m_handles;
};
