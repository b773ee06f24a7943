#include "App/AI/AISearchIntent.h"

#include "App/AI/AIRequestDateRange.h"
#include "App/AI/AIRequestPattern.h"
#include "App/AI/AIRequestWorkingText.h"
#include "App/AI/AISearchQueryBuilder.h"
#include "App/AI/AISearchText.h"
#include "Model/FileTypeFilterNormalizer.h"
#include "Model/FileTypeGroup.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryPlan.h"
#include "Query/UserCharacters.h"

#include <QSet>

#include <array>
#include <utility>
#include <vector>

namespace {

struct FileTypeRow {
    QString fragment;
    QStringList types;
};

// Tried in this order; each row takes what it matched out of the request, so a later
// row never reads it again.
const std::array<FileTypeRow, 7> &fileTypeTable()
{
    static const std::array<FileTypeRow, 7> table {{
        {QStringLiteral(R"(\bpdfs?\b)"), {QStringLiteral("PDF")}},
        {QStringLiteral(R"(\b(?:wordperfect(?:\s+(?:documents?|files?))?|wpd)\b)"), {QStringLiteral("WPD")}},
        {QStringLiteral(R"(\b(?:word\s+(?:documents?|files?)|doc)\b)"),
         {QStringLiteral("DOC"), QStringLiteral("DOCX")}},
        {QStringLiteral(R"(\bdocx\b)"), {QStringLiteral("DOCX")}},
        {QStringLiteral(R"(\b(?:spreadsheets?|excel(?:\s+(?:documents?|files?))?|xlsx)\b)"),
         {QStringLiteral("XLSX")}},
        {QStringLiteral(R"(\b(?:presentations?|powerpoint|pptx)\b)"), {QStringLiteral("PPTX")}},
        {QStringLiteral(R"(\b(?:plain\s+text|text\s+files?|txt)\b)"), {QStringLiteral("TXT")}},
    }};
    return table;
}

// A status changes which document is meant, so it must appear whatever its case.
const QSet<QString> &statusWords()
{
    static const QSet<QString> words = AISearchText::keySet({
        QStringLiteral("draft"), QStringLiteral("unsigned"), QStringLiteral("unexecuted"),
        QStringLiteral("executed"), QStringLiteral("signed"), QStringLiteral("final"), QStringLiteral("unpaid"),
        QStringLiteral("paid"), QStringLiteral("approved"), QStringLiteral("denied"), QStringLiteral("rejected"),
    });
    return words;
}

// Words written with a capital for the sentence's sake rather than as a name.
const QSet<QString> &commonCapitalisedWords()
{
    static const QSet<QString> words = AISearchText::keySet({
        QStringLiteral("find"), QStringLiteral("show"), QStringLiteral("what"), QStringLiteral("which"),
        QStringLiteral("where"), QStringLiteral("please"), QStringLiteral("documents"), QStringLiteral("files"),
        QStringLiteral("pdfs"), QStringLiteral("word"), QStringLiteral("the"), QStringLiteral("all"),
        QStringLiteral("i"), QStringLiteral("my"), QStringLiteral("january"), QStringLiteral("february"),
        QStringLiteral("march"), QStringLiteral("april"), QStringLiteral("may"), QStringLiteral("june"),
        QStringLiteral("july"), QStringLiteral("august"), QStringLiteral("september"), QStringLiteral("october"),
        QStringLiteral("november"), QStringLiteral("december"),
    });
    return words;
}

// "emails from the court": the word after from or to is filler, not a correspondent.
const QSet<QString> &correspondentFillerWords()
{
    static const QSet<QString> words = AISearchText::keySet({
        QStringLiteral("about"), QStringLiteral("regarding"), QStringLiteral("the"),
    });
    return words;
}

bool isListed(const QSet<QString> &words, const QString &text)
{
    return words.contains(AISearchText::lowerCaseKey(text));
}

// The parentheses must stay characters of their own: a part that opens with a combining
// mark or closes with a prefixing one would take "(" or ")" into its first or last
// character, and the query would no longer parse. A tab keeps them apart where a space
// would not: a space takes a following mark into itself and is then skipped whole, while
// no character joins a control character, so the part reads as it does alone.
QString parenthesised(const QString &part)
{
    const QString tight = QLatin1Char('(') + part + QLatin1Char(')');
    const std::vector<QStringView> characters = UserCharacters::split(tight);
    if (characters.front().size() == 1 && characters.back().size() == 1)
        return tight;
    return QStringLiteral("(\t") + part + QStringLiteral("\t)");
}

bool isRequiredTerm(const QString &term)
{
    if (term.isEmpty())
        return false;
    if (term.contains(QLatin1Char(' ')) || AISearchText::containsNumeric(term) || isListed(statusWords(), term))
        return true;
    return AISearchText::isUpperCaseLetter(UserCharacters::split(term).front())
        && !isListed(commonCapitalisedWords(), term);
}

// The patterns of the parser's steps. A quoted name opens with a straight or left curly
// quote and closes with a straight or right curly one.
namespace Pattern {

const QString topicWord = QStringLiteral(
    R"((?i)\b(?:find|show|locate|looking|about|regarding|containing|mentioning|to|for|on|against|despite|that|)"
    R"(where|who|which|what|documents?|files?|emails?|messages?)\b)");
const QString quotedStretch = QStringLiteral(u"[\"\u201C][^\"\u201D]*[\"\u201D]");
const QString mailWord = QStringLiteral(R"((?i)\b(?:emails?|messages?)\b)");
const QString folder = QStringLiteral(
    u"(?i)\\b(?:in(?:side)?|under)?\\s*(?:the\\s+)?(?:folder|directory|path)\\s+[\"\u201C]([^\"\u201D]+)[\"\u201D]");
const QString title =
    QStringLiteral(u"(?i)\\b(?:named|called|titled|filename|title)\\s+[\"\u201C]([^\"\u201D]+)[\"\u201D]");
const QString excludingKeyword = QStringLiteral(R"((?i)\b(?:excluding|without|except|but\s+not|NOT)\s+)");
const QString date = QStringLiteral(
    R"((?i)\b(?:today|yesterday|(?:last|past)\s+(?:7|30)\s+days|last\s+week|(?:last|this|current)\s+(?:month|year)|)"
    R"((?:modified|updated|dated|saved)\s+(?:in\s+)?(?:19|20)\d{2}|(?:from|in)\s+(?:19|20)\d{2})\b)");
const QString month = QStringLiteral(
    R"((?i)\b(?:from|in|modified|dated)\s+(?:the\s+)?)"
    R"((January|February|March|April|May|June|July|August|September|October|November|December))"
    R"((?:\s+((?:19|20)\d{2}))?\b)");
// One word, or one quoted phrase.
const QString excludedWord = QStringLiteral(
    u"(?i)\\b(?:excluding|without|except|but\\s+not)\\s+(?:[\"\u201C]([^\"\u201D]+)[\"\u201D]|([\\p{L}\\p{N}_-]+))");
const QString leadingExclusionKeyword = QStringLiteral(R"((?i)^(?:excluding|without|except|but\s+not)\s+)");
const QString requestOpening = QStringLiteral(
    R"((?i)^(?:please\s+)?(?:find|show|locate|search)(?:\s+me)?(?:\s+(?:all|my))?)"
    R"((?:\s+(?:documents|files|emails|messages))?(?:\s+(?:about|containing|with|that\s+mention))?\b)");
const QString requestWord = QStringLiteral(
    R"((?i)\b(?:documents?|files?|emails?|messages?|about|containing|mentioning|regarding|show|find|me|please)\b)");
const QString lowerCaseConnective = QStringLiteral(R"(\b(?:and|or|not)\b)");
const QString booleanOperator = QStringLiteral(R"(\b(?:AND|OR|NOT|NEAR(?:/\d+)?)\b)");
const QString citation = QStringLiteral(R"((?i)\b(?:rule|cplr|section)\s+\d+(?:\.\d+)*(?:\([a-z0-9]+\))*)");

// A correspondent is one quoted name or one run of the characters of an address.
QString correspondent(const QString &word)
{
    return QStringLiteral(u"(?i)\\b") + word
        + QStringLiteral(u"\\s+(?:[\"\u201C]([^\"\u201D]+)[\"\u201D]|([\\p{L}\\p{N}@._+-]+))");
}

QString leadingWord(const QString &word)
{
    return QStringLiteral(R"((?i)^)") + word + QStringLiteral(R"(\s+)");
}

}

}

AISearchIntent::AISearchIntent(const QString &request, double now, const icu::Calendar &calendar)
{
    allowsTopicRewrite = AIRequestPattern(Pattern::topicWord).isFoundIn(request);

    const SearchOperatorParser::ParseResult operators = SearchOperatorParser::parse(request);
    AIRequestWorkingText working(AISearchText::spaceNormalized(operators.query));

    const QString unquoted =
        AIRequestPattern(Pattern::quotedStretch).replacingMatches(working.text(), QStringLiteral(" "));
    mailOnly = operators.filters.isMailOnly() || AIRequestPattern(Pattern::mailWord).isFoundIn(unquoted);
    // Mail is also what the message files hold, which the Email group shows.
    if (mailOnly) {
        const QSet<QString> &messageFileTypes = extensions(FileTypeGroup::email);
        filters.allowedFileTypes = QStringList(messageFileTypes.cbegin(), messageFileTypes.cend());
        filters.allowedFileTypes.sort();
    }

    mailFilters.folderTerms = operators.filters.pathTerms;
    mailFilters.fromTerms = operators.filters.fromTerms;
    mailFilters.toTerms = operators.filters.toTerms;
    if (!mailOnly)
        filters.pathTerms = operators.filters.pathTerms;

    // Only a quoted name is taken as a folder or a title: unquoted, the words after
    // "folder" could as well be what the person is looking for.
    filters.pathTerms += working.take(Pattern::folder, 1);
    filters.fileNameTerms = working.take(Pattern::title, 1);

    // Excluded types first, so that "excluding pdfs" is gone before wanted types are read.
    for (const FileTypeRow &row : fileTypeTable()) {
        const QString excluding = Pattern::excludingKeyword + QStringLiteral("(?:") + row.fragment + QLatin1Char(')');
        if (!working.take(excluding, 0).isEmpty())
            filters.excludedFileTypes += row.types;
    }
    for (const FileTypeRow &row : fileTypeTable()) {
        if (!working.take(QStringLiteral("(?i)") + row.fragment, 0).isEmpty())
            filters.typeFilters += row.types;
    }
    filters.typeFilters = FileTypeFilterNormalizer::canonicalTypes(filters.typeFilters);

    const QStringList datePhrases = working.take(Pattern::date, 0);
    if (!datePhrases.isEmpty()) {
        const AIRequestDateRange range = AIRequestDateRange::ofPhrase(datePhrases.first().toLower(), now, calendar);
        filters.dateFrom = range.from;
        filters.dateTo = range.to;
    }
    // With a date already set, a month name stays behind as a content term.
    if (!filters.dateFrom) {
        const QStringList monthPhrases = working.take(Pattern::month, 0);
        if (!monthPhrases.isEmpty()) {
            const AIRequestDateRange range = AIRequestDateRange::ofMonthPhrase(monthPhrases.first(), now, calendar);
            filters.dateFrom = range.from;
            filters.dateTo = range.to;
        }
    }

    QStringList clauses;
    const AIRequestPattern leadingExclusionKeyword(Pattern::leadingExclusionKeyword);
    for (const QString &exclusion : working.take(Pattern::excludedWord, 0)) {
        const QString value =
            AISearchText::trimmingQuoteCharacters(leadingExclusionKeyword.replacingMatches(exclusion, QString()));
        clauses.append(QStringLiteral("NOT ") + AISearchText::straightQuoted(value));
    }

    // The month step has run by now, so "emails from May" is a date, not a sender.
    if (mailOnly) {
        for (const QString &word : {QStringLiteral("from"), QStringLiteral("to")}) {
            QStringList &correspondents =
                word == QLatin1StringView("from") ? mailFilters.fromTerms : mailFilters.toTerms;
            const AIRequestPattern leadingWord(Pattern::leadingWord(word));
            for (const QString &phrase : working.take(Pattern::correspondent(word), 0)) {
                const QString value =
                    AISearchText::trimmingQuoteCharacters(leadingWord.replacingMatches(phrase, QString()));
                if (!isListed(correspondentFillerWords(), value))
                    correspondents.append(value);
            }
        }
        mailFilters.folderTerms += filters.pathTerms;
        filters.pathTerms.clear();
    }

    // The request's own phrasing goes; only its removal matters. The opening holds only
    // at the very start of the working text, so not after an earlier step left a space.
    working.take(Pattern::requestOpening, 0);
    working.take(Pattern::requestWord, 0);
    working.setText(AISearchText::spaceNormalized(working.text()));

    // Only lower-case connectives are raised, so "smith And jones" stays a sentence.
    working.replaceOutsideQuotes(Pattern::lowerCaseConnective, [](const QString &word) { return word.toUpper(); });

    if (AIRequestPattern(Pattern::booleanOperator).isFoundIn(working.text())) {
        try {
            terms = SearchQueryPlan::make(working.text()).highlightTerms;
            contentQuery = working.text();
            requiredClauses = clauses;
            literalBoolean = true;
            return;
        } catch (const SearchQueryParseError &) {
            // Not a query after all: read on as natural language.
        }
    }

    // A citation such as rule 3212(a) survives as one phrase term.
    working.replaceOutsideQuotes(Pattern::citation,
                                 [](const QString &citation) { return AISearchText::straightQuoted(citation); });

    terms = AISearchQueryBuilder::fallbackTerms(working.text());
    contentQuery = AISearchQueryBuilder::fallbackBooleanQuery(terms).value_or(QString());
    for (const QString &term : std::as_const(terms)) {
        if (isRequiredTerm(term))
            clauses.append(AISearchText::straightQuoted(term));
    }
    requiredClauses = AISearchText::orderedUnique(clauses);
}

QString AISearchIntent::constrain(const QString &query, const SearchResultFilters &filters) const
{
    QSet<QString> satisfied;
    for (const QStringList *terms : {&filters.pathTerms, &filters.fileNameTerms}) {
        for (const QString &term : *terms)
            satisfied.insert(AISearchText::lowerCaseKey(AISearchText::straightQuoted(term)));
    }
    QStringList parts;
    for (const QString &clause : requiredClauses) {
        if (!satisfied.contains(AISearchText::lowerCaseKey(clause)))
            parts.append(parenthesised(clause));
    }
    if (parts.isEmpty())
        return query;
    if (!query.isEmpty())
        parts.prepend(parenthesised(query));
    return parts.join(QStringLiteral(" AND "));
}
