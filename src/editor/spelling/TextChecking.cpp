/*
 * Picks the parts of a paragraph that spelling and grammar checks should see, and orders a
 * dictionary's suggestions. wordsToCheck splits the text into whitespace tokens and drops any
 * token that looks like code. It then cuts each remaining token at Unicode word boundaries, trims
 * apostrophes and format marks from each piece, and keeps the pieces that pass the letter and case
 * test. sentencesToCheck cuts at sentence boundaries, trims the edges, and keeps prose-shaped
 * sentences of 3 to 40 words that contain no code-like token. Both return ranges in paragraph
 * positions.
 */
#include "editor/spelling/TextChecking.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextChecking {

namespace {

bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }

// Invisible marks around a word (bidi embeddings and overrides, joiners) are not part of it.
bool isFormatMark(QChar c) { return c.category() == QChar::Other_Format; }

bool isAroundWord(QChar c) { return isApostrophe(c) || isFormatMark(c); }

// Addresses, paths, identifiers and markup: the token is skipped whole.
bool looksLikeCode(QStringView token)
{
    // Any one of these characters, or an object replacement character standing for a picture,
    // marks the entire token as code.
    static const QString codeCharacters = QStringLiteral("/\\@_`<>{}[]=#|~$^*+&%");
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token[i];
        if (codeCharacters.contains(c) || c == QChar::ObjectReplacementCharacter)
            return true;
        // "file.cpp", "std::string", "e.g" inside a token: a dot or colon between two letters or digits.
        if ((c == u'.' || c == u':') && i > 0 && i + 1 < token.size() && token[i - 1].isLetterOrNumber()
            && (token[i + 1].isLetterOrNumber() || token[i + 1] == u':'))
            return true;
        // An empty "()" pair, as in "main()", marks a call.
        if (c == u'(' && i + 1 < token.size() && token[i + 1] == u')')
            return true;
    }
    return false;
}

// A word needs at least one letter and no digit, and may have a capital only at its first
// character. Examples: "Hello" passes, "OK" fails at the K, "x2" fails at the 2, and "don't"
// passes because non-letters are ignored.
bool isCheckableWord(QStringView word)
{
    bool hasLetter = false;
    bool hasLower = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c.isDigit())
            return false;
        if (c.isLetter()) {
            hasLetter = true;
            if (c.isLower())
                hasLower = true;
            else if (c.isUpper() && i > 0)
                return false; // "iPhone", "QTextEdit", "README"
        }
    }
    // A word with no lowercase letter passes only when it is one character long, so "I" and "A"
    // are checked. A piece of punctuation alone fails because it has no letter.
    return hasLetter && (hasLower || word.size() == 1);
}

// Calls `visit(start, end)` for every run of non-space characters of `text` from `from` on.
template <typename Visit>
void forEachToken(QStringView text, qsizetype from, Visit visit)
{
    qsizetype i = from;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        // Trailing whitespace leaves start equal to i, so no empty token is visited.
        if (i > start)
            visit(start, i);
    }
}

// Calls `visit(start, end)` for every piece of `text` between two boundaries of `type`.
template <typename Visit>
void forEachSegment(QTextBoundaryFinder::BoundaryType type, QStringView text, Visit visit)
{
    // The finder takes an int length and starts at position 0, so the first piece begins at 0.
    // toNextBoundary returns -1 after the last boundary, which ends the loop. Pieces between
    // words, such as spaces and punctuation, are visited too, so callers filter them.
    QTextBoundaryFinder finder(type, text.data(), int(text.size()));
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        visit(previous, next);
        previous = next;
    }
}

} // namespace

QList<TextRange> wordsToCheck(QStringView paragraph, qsizetype from)
{
    QList<TextRange> words;
    // Positions passed in are paragraph positions. Example: in "see file.cpp now", "file.cpp" is
    // dropped whole, and "see" and "now" come back as {0,3} and {13,3}.
    forEachToken(paragraph, from, [&](qsizetype start, qsizetype end) {
        const QStringView token = paragraph.mid(start, end - start);
        if (looksLikeCode(token))
            return;
        forEachSegment(QTextBoundaryFinder::Word, token, [&](qsizetype wordStart, qsizetype wordEnd) {
            // Quotes and invisible marks around a word are not part of it.
            while (wordStart < wordEnd && isAroundWord(token[wordStart]))
                ++wordStart;
            while (wordEnd > wordStart && isAroundWord(token[wordEnd - 1]))
                --wordEnd;
            // Trimming can leave nothing, as with a segment that is a lone apostrophe. wordStart
            // is relative to the token, so start is added to give a paragraph position.
            if (wordEnd > wordStart && isCheckableWord(token.mid(wordStart, wordEnd - wordStart)))
                words.append({ start + wordStart, wordEnd - wordStart });
        });
    });
    return words;
}

QList<TextRange> sentencesToCheck(QStringView paragraph, qsizetype from)
{
    static const QString closing = QStringLiteral("\"')]\u201D\u2019");
    QList<TextRange> sentences;
    // Segments are relative to `from`, so each range is shifted back by `from` when it is
    // appended.
    const QStringView text = paragraph.mid(from);
    forEachSegment(QTextBoundaryFinder::Sentence, text, [&](qsizetype start, qsizetype end) {
        // Leading quotes, bullets and digits are skipped so the range starts at the first letter,
        // which must then be a capital.
        while (start < end && !text[start].isLetter())
            ++start;
        // Closing quotes and brackets are trimmed so the mark is last. Example: for "He said
        // \"Stop.\"" the trailing quote is removed, which leaves "." as the final character.
        while (end > start && (text[end - 1].isSpace() || closing.contains(text[end - 1])))
            --end;
        if (end - start < 2 || !text[start].isUpper())
            return;
        const QChar mark = text[end - 1];
        if (mark != u'.' && mark != u'?' && mark != u'!')
            return;
        // Words are whitespace tokens holding at least one letter, so a lone dash or number does
        // not count. A single code-like token rejects the whole sentence.
        int words = 0;
        bool code = false;
        forEachToken(text.mid(start, end - start), 0, [&](qsizetype tokenStart, qsizetype tokenEnd) {
            // tokenStart is relative to the sentence slice, so start is added to index back into
            // text.
            const QStringView token = text.mid(start + tokenStart, tokenEnd - tokenStart);
            code = code || looksLikeCode(token);
            if (std::any_of(token.begin(), token.end(), [](QChar c) { return c.isLetter(); }))
                ++words;
        });
        if (!code && words >= 3 && words <= 40)
            sentences.append({ from + start, end - start });
    });
    return sentences;
}

QStringList rankSuggestions(const QString& word, const QStringList& suggestions, qsizetype limit)
{
    // A suggestion undoes a swap when it has the same length, its first difference from the word
    // is two letters exchanged, and everything after them matches. Example: "teh" against "the"
    // first differs at index 1, and swapping 'e' and 'h' makes the two equal, so the result is
    // true. Equal strings, and strings that differ only in the last character, fall out of the
    // loop and give false.
    const auto undoesSwap = [&](const QString& suggestion) {
        if (suggestion.size() != word.size())
            return false;
        for (qsizetype i = 0; i + 1 < word.size(); ++i) {
            if (word[i] != suggestion[i])
                return word[i] == suggestion[i + 1] && word[i + 1] == suggestion[i]
                    && QStringView(word).mid(i + 2) == QStringView(suggestion).mid(i + 2);
        }
        return false;
    };
    QStringList ranked;
    for (const QString& suggestion : suggestions) {
        if (undoesSwap(suggestion))
            ranked.append(suggestion);
    }
    // The second pass keeps the dictionary's order for the rest, and the contains check skips
    // anything already ranked.
    for (const QString& suggestion : suggestions) {
        if (!ranked.contains(suggestion))
            ranked.append(suggestion);
    }
    // A limit larger than the list returns the whole list.
    return ranked.mid(0, limit);
}

} // namespace TextChecking
