#include "editor/spelling/GrammarRules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace GrammarRules {

namespace {

bool isWordCharacter(QChar c) { return c.isLetter() || c == u'\''; }

// The letters of a token without what surrounds them ("(word," gives "word").
struct TokenParts {
    QString before;
    QString word;
    QString after;
};

TokenParts split(const QString& token)
{
    qsizetype start = 0;
    while (start < token.size() && !token[start].isLetter())
        ++start;
    qsizetype end = token.size();
    while (end > start && !token[end - 1].isLetter())
        --end;
    return { token.left(start), token.mid(start, end - start), token.mid(end) };
}

bool isPlainWord(const QString& word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), isWordCharacter);
}

// Words that begin with a vowel letter but a consonant sound ("a user", "a one-off") or with a
// silent h ("an hour").
bool startsWithVowelSound(const QString& word)
{
    static const QStringList consonantSounding { "uni", "use", "usu", "uti", "ure", "uro", "eu", "ewe", "one", "once",
        "ubiq", "uvu" };
    static const QStringList silentH { "hour", "honest", "honor", "honour", "heir" };
    const QString lower = word.toLower();
    for (const QString& start : silentH) {
        if (lower.startsWith(start))
            return true;
    }
    if (lower.isEmpty() || !QStringLiteral("aeiou").contains(lower[0]))
        return false;
    for (const QString& start : consonantSounding) {
        if (lower.startsWith(start))
            return false;
    }
    return true;
}

// Forms of one verb that are confused with each other; `agreement` is true for those that differ
// by the subject's number, false for those that differ by tense.
QHash<QString, QStringList> confusionMap(bool agreement)
{
    const QList<QStringList> groups = agreement
        ? QList<QStringList> { { "is", "are" }, { "was", "were" }, { "has", "have" }, { "does", "do" },
              { "doesn't", "don't" }, { "isn't", "aren't" }, { "wasn't", "weren't" } }
        : QList<QStringList> { { "went", "gone", "go" }, { "came", "come" }, { "did", "done", "do" },
              { "saw", "seen", "see" }, { "ran", "run" }, { "wrote", "written", "write" }, { "ate", "eaten", "eat" },
              { "gave", "given", "give" }, { "took", "taken", "take" }, { "began", "begun" },
              { "knew", "known", "know" } };
    QHash<QString, QStringList> map;
    if (agreement)
        map.insert(QStringLiteral("am"), { QStringLiteral("is"), QStringLiteral("are") }); // "am" only after "I"
    for (const QStringList& group : groups) {
        for (const QString& form : group) {
            for (const QString& other : group) {
                if (other != form)
                    map[form].append(other);
            }
        }
    }
    return map;
}

const QHash<QString, QStringList>& agreementForms()
{
    static const QHash<QString, QStringList> forms = confusionMap(true);
    return forms;
}

const QHash<QString, QStringList>& tenseForms()
{
    static const QHash<QString, QStringList> forms = confusionMap(false);
    return forms;
}

bool isAuxiliary(const QString& word)
{
    static const QSet<QString> auxiliaries { "have", "has", "had", "do", "does", "did", "don't", "doesn't", "didn't",
        "can", "could", "will", "would", "shall", "should", "may", "might", "must", "to" };
    return auxiliaries.contains(word);
}

// The word with its third-person "s" added or taken away.
QStringList otherNumber(const QString& word)
{
    static const QSet<QString> closedClass { "how", "why", "what", "when", "where", "who", "which", "whether", "if",
        "the", "to", "of", "in", "on", "at", "by", "for", "with", "from", "and", "or", "but", "not", "very", "as",
        "than", "so", "too", "also", "only", "then", "there", "here", "all", "both", "more", "most", "much", "up",
        "out", "into", "onto", "over", "about", "after", "before" };
    QStringList forms;
    if (word.size() < 2 || !isPlainWord(word) || word.contains(u'\'') || closedClass.contains(word))
        return forms;
    if (word.endsWith(u's') && !word.endsWith(QStringLiteral("ss"))) {
        forms << word.chopped(1);
        if (word.endsWith(QStringLiteral("es")))
            forms << word.chopped(2);
    } else {
        forms << word + u's';
        static const QRegularExpression takesEs(QStringLiteral("(sh|ch|x|z|o|ss)$"));
        if (takesEs.match(word).hasMatch())
            forms << word + QStringLiteral("es");
    }
    return forms;
}

// Whether token `index` stands where the verb of a short subject at the start of the sentence
// would: after a pronoun ("He _"), or one or two words after a determiner ("The dog _", "The new
// manager _"). Only there is a word's number changed or a verb put in, so a noun later in the
// sentence ("crash on startup") is never taken for a verb.
bool isVerbSlot(const QStringList& tokens, qsizetype index)
{
    static const QSet<QString> pronouns { "i", "you", "he", "she", "it", "we", "they", "this", "that", "these",
        "those" };
    static const QSet<QString> determiners { "the", "a", "an", "my", "your", "his", "her", "its", "our", "their",
        "this", "that", "these", "those", "some", "every", "each", "no" };
    const auto word = [&](qsizetype i) { return split(tokens[i]).word.toLower(); };
    const auto joined = [&](qsizetype i) { return split(tokens[i]).after.isEmpty(); }; // no comma after it
    if (index < 1 || index > 3 || index >= tokens.size())
        return false;
    if (index == 1)
        return joined(0) && pronouns.contains(word(0));
    if (!determiners.contains(word(0)))
        return false;
    for (qsizetype i = 0; i < index; ++i) {
        if (!joined(i) || (i > 0 && (agreementForms().contains(word(i)) || tenseForms().contains(word(i)))))
            return false;
    }
    return true;
}

} // namespace

QString parserText(const QString& sentence)
{
    QString text = sentence;
    text.replace(QChar(0x2019), u'\'');
    static const QRegularExpression quotes(QStringLiteral("[\"\u201C\u201D\u201E\u00AB\u00BB]|(?<![\\p{L}])['\u2018]|['\u2018](?![\\p{L}])"));
    text.replace(quotes, QString());
    return text.simplified();
}

QStringList words(const QString& sentence)
{
    QStringList found;
    for (const QString& token : parserText(sentence).split(u' ', Qt::SkipEmptyParts)) {
        const TokenParts parts = split(token);
        if (!parts.word.isEmpty())
            found << parts.word;
    }
    return found;
}

bool hasArticleMismatch(const QStringList& words)
{
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString article = words[i].toLower();
        const QString& next = words[i + 1];
        // A capital after the first letter or a single letter is an acronym or a name ("an SQL
        // query", "a B-tree"); those go by how the letters are spoken.
        if ((article != u"a" && article != u"an") || next.size() < 2 || next.mid(1) != next.mid(1).toLower())
            continue;
        if ((article == u"a") == startsWithVowelSound(next))
            return true;
    }
    return false;
}

bool hasDoubledWord(const QString& sentence)
{
    static const QSet<QString> doubledOnPurpose { "had", "that", "very", "so", "no", "bye", "ha", "really", "far",
        "more", "many", "much", "again", "on", "over", "round", "blah", "knock", "tut" };
    // Words apart from each other by a comma or a stop ("Yes, yes.") are no slip.
    const QStringList tokens = parserText(sentence).split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const TokenParts first = split(tokens[i]);
        const TokenParts second = split(tokens[i + 1]);
        const QString word = first.word.toLower();
        if (!word.isEmpty() && first.after.isEmpty() && second.before.isEmpty() && word == second.word.toLower()
            && !doubledOnPurpose.contains(word))
            return true;
    }
    return false;
}

QStringList mendings(const QString& text)
{
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    QStringList mended;
    const auto withToken = [&](qsizetype index, const QString& replacement, bool insert) {
        QStringList changed = tokens;
        if (insert)
            changed.insert(index, replacement);
        else
            changed[index] = replacement;
        mended << changed.join(u' ');
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TokenParts parts = split(tokens[i]);
        const QString lower = parts.word.toLower();
        // Only the case of the first letter is kept: "Has" becomes "Have".
        const auto written = [&](const QString& form) {
            QString result = form;
            if (!parts.word.isEmpty() && parts.word[0].isUpper())
                result[0] = result[0].toUpper();
            return parts.before + result + parts.after;
        };
        QStringList forms;
        const bool verbSlot = isVerbSlot(tokens, i);
        if (verbSlot)
            forms = agreementForms().contains(lower) ? agreementForms().value(lower) : otherNumber(lower);
        // After "can", "did" or "to" a verb takes its plain form: "can sings", "didn't went".
        if (i > 0 && isAuxiliary(split(tokens[i - 1]).word.toLower())) {
            forms += tenseForms().value(lower);
            if (lower.endsWith(u's'))
                forms += otherNumber(lower);
        }
        for (const QString& form : std::as_const(forms))
            withToken(i, written(form), false);
        // "The cat on the mat.": the verb after a short subject left out, not at the very end and
        // not before a verb that is there.
        if (verbSlot && i < tokens.size() - 1 && !agreementForms().contains(lower) && !tenseForms().contains(lower)) {
            withToken(i, QStringLiteral("is"), true);
            withToken(i, QStringLiteral("are"), true);
        }
    }
    return mended;
}

bool showsError(const QString& sentence, const Parser& parses)
{
    if (hasArticleMismatch(words(sentence)) || hasDoubledWord(sentence))
        return true;
    const QString text = parserText(sentence);
    if (parses(text) != false)
        return false;
    // A parser that could not tell (out of time, or told to stop) ends the search: the next
    // mending would take as long.
    for (const QString& candidate : mendings(text)) {
        const std::optional<bool> parsed = parses(candidate);
        if (!parsed)
            return false;
        if (*parsed)
            return true;
    }
    return false;
}

} // namespace GrammarRules
