#include "Query/PrefixStems.h"

#include "Query/IndexTokenizer.h"

#include <QSet>

#include <optional>
#include <string_view>

namespace {

// The endings the porter stemmer takes off or rewrites, as they are written in words:
// derivational endings, alone and in the pairs the stemmer takes off in turn, each
// followed by nothing or by an inflection. Any ending the stemmer would leave on makes
// a word whose stem still begins with the prefix's own, which the prefix already finds.
constexpr std::string_view derivations[] = {
    "", "al", "ally", "alism", "ality", "alities", "alize", "alization", "ance", "ancy", "ence", "ency", "er",
    "ic", "ical", "ically", "icate", "icity", "able", "ably", "ability", "ibility", "ible", "ibly", "ant", "ement",
    "ment", "ent", "ently", "ion", "ional", "ionally", "ism", "ist", "ate", "ately", "ation", "ational", "ator",
    "ative", "atively", "iti", "ity", "ous", "ously", "ousness", "ive", "ively", "iveness", "ivity", "ize",
    "ization", "izer", "ful", "fully", "fulness", "ness", "li", "ly", "eli", "ely", "logy", "y", "e",
};
constexpr std::string_view inflections[] = {"", "s", "es", "ies", "ed", "ied", "d", "ing", "ings", "er", "ers"};

// Past this many characters FTS5's porter tokenizer passes a word through unstemmed.
constexpr qsizetype longestStemmedWord = 64;
constexpr qsizetype shortestStem = 3;

}

namespace PrefixStems {

std::optional<QByteArray> prefixTerm(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const QByteArray prefix = IndexTokenizer::stem(bytes, true);
    if (prefix.isEmpty() || IndexTokenizer::stem(bytes) != prefix)
        return std::nullopt;
    return prefix;
}

QStringList missedStems(const QString &prefix)
{
    if (prefix.isEmpty() || prefix.size() > longestStemmedWord)
        return {};
    const QByteArray own = IndexTokenizer::stem(prefix.toUtf8());
    if (own.isEmpty())
        return {};
    // Endings are matched against the lower-case prefix; the tokenizer folds the rest.
    const QByteArray folded = prefix.toLower().toUtf8();

    QStringList stems;
    QSet<QByteArray> seen;
    for (const std::string_view derivation : derivations) {
        for (const std::string_view inflection : inflections) {
            const QByteArray ending = QByteArray(derivation.data(), qsizetype(derivation.size()))
                + QByteArray(inflection.data(), qsizetype(inflection.size()));
            // Every word that begins with the prefix and ends so: the ending starts at
            // any point of the prefix from its second character on whose remainder it
            // continues.
            for (qsizetype start = 1; start <= folded.size(); ++start) {
                const QByteArrayView rest = QByteArrayView(folded).sliced(start);
                if (!ending.startsWith(rest))
                    continue;
                const QByteArray word = folded.first(start) + ending;
                // Only a stem no longer than the prefix is one the prefix reaches past; a
                // longer one not beginning with the prefix's own stem is that of an odd
                // spelling ("happyness"), which would only lengthen the expression.
                const QByteArray stem = IndexTokenizer::stem(word);
                if (stem.size() < shortestStem || stem.size() > folded.size() || stem.startsWith(own)
                    || seen.contains(stem))
                    continue;
                seen.insert(stem);
                // A stem that the tokenizer would stem again cannot be asked for by name.
                if (IndexTokenizer::stem(stem) == stem)
                    stems.append(QString::fromUtf8(stem));
            }
        }
    }
    return stems;
}

}
