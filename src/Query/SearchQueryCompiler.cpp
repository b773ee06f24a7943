#include "Query/SearchQueryCompiler.h"

#include "Model/TextUtilities.h"
#include "Query/PrefixStems.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// The words dropped from AND and OR groups: too common to narrow a search, and costly
// to intersect. Sorted, for a binary search.
constexpr std::string_view kIntersectNoiseWords[] = {
    "a", "an", "and", "are", "as", "at", "be", "been", "but", "by", "can", "could", "did", "do", "does", "for",
    "from", "had", "has", "have", "if", "in", "into", "is", "it", "its", "no", "not", "of", "on", "or", "should",
    "so", "than", "that", "the", "then", "these", "this", "those", "to", "was", "were", "will", "with", "would",
};
static_assert(std::size(kIntersectNoiseWords) == 46);
static_assert(std::is_sorted(std::begin(kIntersectNoiseWords), std::end(kIntersectNoiseWords)));

// The SQL pieces of one search target, composed once. The table and column names are
// constants of the schema, never user text: user text only ever travels as a binding.
struct Target {
    QString nothing;        // matches no row
    QString leafHead;       // an FTS5 MATCH on the full-text table
    QString leafTail;       // the row's document must be searchable
    QString phraseCheck;    // the literal test of a quoted phrase
    int phraseColumns;
    QString nearCheck;      // the exact test of a proximity
    QString notHead;        // the searchable rows except the child's, up to "IN ("
    QString universe;       // every searchable row
    // The pieces of a one-match source, whose row is the alias "matched".
    QString matchedRows;         // the full-text rows joined to their searchable row
    QString matchedPhraseCheck;  // phraseCheck reading the matched row's stored columns
    QString matchedStatus;       // " AND matched." and the status condition, or nothing
    QString matchedExcept;       // the searchable rows outside a match, up to "MATCH ?"
    QString ftsTable;
};

// ftsColumns are the full-text table's columns in the order it declares them, which is
// the order of its content table's columns c0, c1 and so on.
Target makeTarget(const QString &idTable, const QString &ftsTable, const QStringList &ftsColumns,
                  const QString &statusCondition, const QStringList &phraseColumns)
{
    // The phrase and each column are compared folded: a plain LIKE would fold ASCII
    // letter case only, while FTS5 has already matched across case, diacritics and typographic
    // apostrophes, so a quoted phrase would otherwise find fewer documents than the same
    // words unquoted. OR stops at the first column that holds the phrase, so callers
    // list the short columns before the long text.
    QStringList checks;
    for (const QString &column : phraseColumns)
        checks.append(QStringLiteral("veltora_contains_folded(") + column + QStringLiteral(", ?)"));
    // A one-match source reads each column from the content table by the match's rowid,
    // only as far as the phrase, beginning near the match's first place: naming a column
    // of the full-text table would make FTS5 read the whole row, the document's text
    // included, before the check even begins. A row keeps its columns in the declared
    // order, and reaching one means walking through those before it, so the columns are
    // checked in that order instead.
    QStringList matchedChecks;
    for (qsizetype index = 0; index < ftsColumns.size(); ++index) {
        if (phraseColumns.contains(ftsColumns[index])) {
            matchedChecks.append(QStringLiteral("veltora_matched_contains_folded(") + ftsTable + QStringLiteral(", '")
                                 + ftsTable + QStringLiteral("_content', ") + QString::number(index)
                                 + QStringLiteral(", ?)"));
        }
    }
    QString universe = QStringLiteral("SELECT id FROM ") + idTable;
    if (!statusCondition.isEmpty())
        universe += QStringLiteral(" WHERE ") + statusCondition;
    const QString matchedStatus
        = statusCondition.isEmpty() ? QString() : QStringLiteral(" AND matched.") + statusCondition;
    return Target{
        QStringLiteral("SELECT id FROM ") + idTable + QStringLiteral(" WHERE 0"),
        QStringLiteral("SELECT rowid AS id FROM ") + ftsTable + QStringLiteral(" WHERE ") + ftsTable
            + QStringLiteral(" MATCH ?"),
        QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + idTable + QStringLiteral(" AS matched WHERE matched.id = ")
            + ftsTable + QStringLiteral(".rowid")
            + (statusCondition.isEmpty() ? QString() : QStringLiteral(" AND matched.") + statusCondition)
            + QLatin1Char(')'),
        QStringLiteral(" AND (") + checks.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
        int(phraseColumns.size()),
        QStringLiteral(" AND veltora_near_exact(") + ftsTable + QStringLiteral(", ?, ?, ?)"),
        universe + QStringLiteral(" EXCEPT SELECT id FROM ") + idTable + QStringLiteral(" WHERE id IN ("),
        universe,
        // CROSS JOIN keeps the full-text match as the outer loop: SQLite would otherwise
        // be free to walk every row of the id table and run the match once per row.
        QStringLiteral("FROM ") + ftsTable + QStringLiteral(" CROSS JOIN ") + idTable
            + QStringLiteral(" AS matched ON matched.id = ") + ftsTable + QStringLiteral(".rowid WHERE ") + ftsTable
            + QStringLiteral(" MATCH ?"),
        QStringLiteral(" AND (") + matchedChecks.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
        matchedStatus,
        QStringLiteral("FROM ") + idTable + QStringLiteral(" AS matched WHERE ")
            + (statusCondition.isEmpty() ? QString() : QStringLiteral("matched.") + statusCondition
                   + QStringLiteral(" AND "))
            + QStringLiteral("matched.id NOT IN (SELECT rowid FROM ") + ftsTable + QStringLiteral(" WHERE ") + ftsTable
            + QStringLiteral(" MATCH ?"),
        ftsTable,
    };
}

// The targets are never destroyed: a search may still compile on a thread of its own after
// main() has returned.
const Target &documentsTarget()
{
    static const Target *const target
        = new Target(makeTarget(QStringLiteral("documents"), QStringLiteral("document_content_fts"),
                                {QStringLiteral("content"), QStringLiteral("file_name")},
                                QStringLiteral("extraction_status = 'indexed'"),
                                {QStringLiteral("file_name"), QStringLiteral("content")}));
    return *target;
}

const Target &mailTarget()
{
    static const Target *const target
        = new Target(makeTarget(QStringLiteral("mail_messages"), QStringLiteral("mail_content_fts"),
                                {QStringLiteral("subject"), QStringLiteral("sender"), QStringLiteral("body"),
                                 QStringLiteral("recipients")},
                                QString(),
                                {QStringLiteral("subject"), QStringLiteral("sender"), QStringLiteral("recipients"),
                                 QStringLiteral("body")}));
    return *target;
}

using SQLSetQuery = SearchQueryPlan::SQLSetQuery;

// A word as FTS5 searches it: a bare prefix, or quoted. FTS5 reads AND, OR and NOT in
// capitals as its own operators even before a "*" (a syntax error that would fail the
// whole search), so those three are written as quoted prefixes instead.
QString ftsWordExpression(const QString &word, const QString &stripped)
{
    if (!SearchQueryCompiler::usesPrefixMatching(word))
        return SearchQueryCompiler::fts5Quoted(stripped);
    if (stripped == QLatin1String("AND") || stripped == QLatin1String("OR") || stripped == QLatin1String("NOT"))
        return SearchQueryCompiler::prefixExpression(SearchQueryCompiler::fts5Quoted(stripped) + QLatin1Char('*'),
                                                     stripped);
    return SearchQueryCompiler::prefixExpression(stripped + QLatin1Char('*'), stripped);
}

bool isWordOrPhrase(const QueryNode &node)
{
    return node.as<QueryNode::Term>() || node.as<QueryNode::Phrase>();
}

QString nearLiteral(const QueryNode &operand)
{
    if (const auto *quoted = operand.as<QueryNode::Phrase>())
        return SearchQueryCompiler::normalizedPhrase(quoted->text);
    return QString();
}

// The children of a group that take part in it: very common words are dropped, unless
// nothing else is left.
std::vector<const QueryNode *> keptChildren(const std::vector<QueryNode> &children)
{
    std::vector<const QueryNode *> kept;
    for (const QueryNode &child : children) {
        if (!SearchQueryCompiler::isIntersectNoise(child))
            kept.push_back(&child);
    }
    if (kept.empty()) {
        for (const QueryNode &child : children)
            kept.push_back(&child);
    }
    return kept;
}

const std::vector<QueryNode> *groupChildren(const QueryNode &node)
{
    if (const auto *all = node.as<QueryNode::And>())
        return &all->children;
    if (const auto *any = node.as<QueryNode::Or>())
        return &any->children;
    return nullptr;
}

const QString &joinerOf(const QueryNode &node)
{
    static const QString intersect = QStringLiteral(" INTERSECT ");
    static const QString unite = QStringLiteral(" UNION ");
    return node.as<QueryNode::And>() ? intersect : unite;
}

// Appends the SQL and bindings of a word, phrase or proximity: one FTS5 MATCH.
void appendLeaf(const Target &target, const QueryNode &node, SQLSetQuery &into)
{
    if (const auto *word = node.as<QueryNode::Term>()) {
        const QString stripped = SearchQueryCompiler::strippingTrailingStars(word->text);
        if (stripped.isEmpty()) {
            into.sql += target.nothing;
            return;
        }
        into.sql += target.leafHead;
        into.sql += target.leafTail;
        into.bindings.append(ftsWordExpression(word->text, stripped));
    } else if (const auto *quoted = node.as<QueryNode::Phrase>()) {
        const QString normalized = SearchQueryCompiler::normalizedPhrase(quoted->text);
        into.sql += target.leafHead;
        into.sql += target.phraseCheck;
        into.sql += target.leafTail;
        into.bindings.append(SearchQueryCompiler::fts5Quoted(normalized));
        for (int column = 0; column < target.phraseColumns; ++column)
            into.bindings.append(normalized);
    } else if (const auto *proximity = node.as<QueryNode::Near>();
               proximity && isWordOrPhrase(*proximity->left) && isWordOrPhrase(*proximity->right)) {
        into.sql += target.leafHead;
        into.sql += target.nearCheck;
        into.sql += target.leafTail;
        into.bindings.append(
            SearchQueryCompiler::nearExpression(*proximity->left, *proximity->right, proximity->distance));
        into.bindings.append(nearLiteral(*proximity->left));
        into.bindings.append(nearLiteral(*proximity->right));
        into.bindings.append(QString::number(proximity->distance));
    } else {
        // FTS5's NEAR takes words and phrases only, and a group needs children; the
        // parser builds neither otherwise, but a tree made by hand still compiles.
        into.sql += target.nothing;
    }
}

// Appends the node's SQL and bindings to `into`, nesting a subquery per NOT and per
// group. One growing text rather than a string per subtree keeps compiling linear in
// the size of the output.
void compileNested(const Target &target, const QueryNode &node, SQLSetQuery &into)
{
    if (const auto *negation = node.as<QueryNode::Not>()) {
        into.sql += target.notHead;
        compileNested(target, *negation->child, into);
        into.sql += QLatin1Char(')');
    } else if (const std::vector<QueryNode> *children = groupChildren(node); children && !children->empty()) {
        static const QString open = QStringLiteral("SELECT id FROM (");
        bool first = true;
        for (const QueryNode *child : keptChildren(*children)) {
            if (!first)
                into.sql += joinerOf(node);
            first = false;
            into.sql += open;
            compileNested(target, *child, into);
            into.sql += QLatin1Char(')');
        }
    } else {
        appendLeaf(target, node, into);
    }
}

// SQLite parses nested subqueries with a bounded stack ("parser stack overflow"): about
// nine NOTs inside each other, or fourteen nested groups, already fail. Trees nested
// deeper than this many levels are therefore written flat (compileFlat); every query a
// person plausibly types stays well below it.
constexpr int kMaximumNestedLevels = 6;

int nestedLevels(const QueryNode &node)
{
    if (const auto *negation = node.as<QueryNode::Not>())
        return 1 + nestedLevels(*negation->child);
    if (const std::vector<QueryNode> *children = groupChildren(node)) {
        int deepest = 0;
        for (const QueryNode *child : keptChildren(*children))
            deepest = std::max(deepest, nestedLevels(*child));
        return 1 + deepest;
    }
    return 0;
}

// Writes the node as one named common table expression after those of its children,
// and returns its name. The same set operations as compileNested, with the same
// bindings in the same order (leaves still come left to right), but the SQL text
// never nests deeper than one leaf.
QString compileFlat(const Target &target, const QueryNode &node, SQLSetQuery &into, int &count)
{
    QString body;
    if (const auto *negation = node.as<QueryNode::Not>()) {
        body = target.universe + QStringLiteral(" EXCEPT SELECT id FROM ")
            + compileFlat(target, *negation->child, into, count);
    } else if (const std::vector<QueryNode> *children = groupChildren(node)) {
        for (const QueryNode *child : keptChildren(*children)) {
            const QString name = compileFlat(target, *child, into, count);
            if (!body.isEmpty())
                body += joinerOf(node);
            body += QStringLiteral("SELECT id FROM ") + name;
        }
    }
    const QString name = QLatin1Char('q') + QString::number(++count);
    into.sql += into.sql.isEmpty() ? QStringLiteral("WITH ") : QStringLiteral(", ");
    into.sql += name + QStringLiteral("(id) AS (");
    if (body.isEmpty())
        appendLeaf(target, node, into);
    else
        into.sql += body;
    into.sql += QLatin1Char(')');
    return name;
}

// The FTS5 expression of a node whose rows one MATCH can find, with the literal
// phrase tests it needs appended to `phraseBindings`. A phrase's test only narrows the
// rows of the whole expression when the phrase is required, that is, when nothing but
// ANDs lead from the root to it; under OR or NOT it is refused, as are proximities,
// whose exact test reads the phrases of the expression it runs with.
std::optional<QString> oneMatchExpression(const Target &target, const QueryNode &node, bool required,
                                          QStringList &phraseBindings)
{
    if (const auto *word = node.as<QueryNode::Term>()) {
        const QString stripped = SearchQueryCompiler::strippingTrailingStars(word->text);
        if (stripped.isEmpty())
            return std::nullopt;
        return ftsWordExpression(word->text, stripped);
    }
    if (const auto *quoted = node.as<QueryNode::Phrase>()) {
        if (!required)
            return std::nullopt;
        const QString normalized = SearchQueryCompiler::normalizedPhrase(quoted->text);
        for (int column = 0; column < target.phraseColumns; ++column)
            phraseBindings.append(normalized);
        return SearchQueryCompiler::fts5Quoted(normalized);
    }
    const auto *all = node.as<QueryNode::And>();
    const auto *any = node.as<QueryNode::Or>();
    if ((!all && !any) || groupChildren(node)->empty())
        return std::nullopt;

    // FTS5's NOT is binary, so the negated children of an AND are taken away together
    // from what its other children have in common: A AND B AND NOT C AND NOT D is
    // (A AND B) NOT (C OR D).
    QStringList kept;
    QStringList negated;
    for (const QueryNode *child : keptChildren(*groupChildren(node))) {
        if (const auto *negation = child->as<QueryNode::Not>()) {
            if (!all)
                return std::nullopt;
            const std::optional<QString> excluded = oneMatchExpression(target, *negation->child, false, phraseBindings);
            if (!excluded)
                return std::nullopt;
            negated.append(QLatin1Char('(') + *excluded + QLatin1Char(')'));
            continue;
        }
        const std::optional<QString> expression = oneMatchExpression(target, *child, required && all, phraseBindings);
        if (!expression)
            return std::nullopt;
        kept.append(QLatin1Char('(') + *expression + QLatin1Char(')'));
    }
    if (kept.isEmpty())
        return std::nullopt;
    QString expression = kept.join(all ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    if (!negated.isEmpty())
        expression = QLatin1Char('(') + expression + QStringLiteral(") NOT (") + negated.join(QStringLiteral(" OR "))
            + QLatin1Char(')');
    return expression;
}

// The code point at `index`, which moves past it; a lone surrogate stands for itself.
char32_t codePointAt(const QString &text, qsizetype &index)
{
    const QChar unit = text[index++];
    if (unit.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index++]);
    return unit.unicode();
}

bool isAlphanumericOrUnderscore(char32_t codePoint)
{
    if (codePoint == U'_')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

}

SearchQueryPlan::SQLSetQuery SearchQueryCompiler::compile(const QueryNode &node) const
{
    const Target &target = m_searchesMail ? mailTarget() : documentsTarget();
    SQLSetQuery query;
    query.sql.reserve(1024);
    if (nestedLevels(node) <= kMaximumNestedLevels) {
        compileNested(target, node, query);
    } else {
        int count = 0;
        const QString root = compileFlat(target, node, query, count);
        query.sql += QStringLiteral(" SELECT id FROM ") + root;
    }
    return query;
}

std::optional<SearchQueryCompiler::OneMatch> SearchQueryCompiler::compileAsOneMatch(const QueryNode &node) const
{
    if (nestedLevels(node) > kMaximumNestedLevels)
        return std::nullopt;
    const Target &target = m_searchesMail ? mailTarget() : documentsTarget();
    // A proximity alone is its own leaf, exact test included, read with its row.
    if (const auto *proximity = node.as<QueryNode::Near>();
        proximity && isWordOrPhrase(*proximity->left) && isWordOrPhrase(*proximity->right)) {
        return OneMatch {.source = target.matchedRows + target.nearCheck + target.matchedStatus,
                         .bindings = {SearchQueryCompiler::nearExpression(*proximity->left, *proximity->right,
                                                                          proximity->distance),
                                      nearLiteral(*proximity->left), nearLiteral(*proximity->right),
                                      QString::number(proximity->distance)},
                         .fullTextRows = target.leafHead + target.nearCheck};
    }
    // A NOT at the root has no positive side for FTS5's NOT: its rows are the searchable
    // ones outside the child's match.
    const auto *negation = node.as<QueryNode::Not>();
    QStringList phraseBindings;
    const std::optional<QString> expression
        = oneMatchExpression(target, negation ? *negation->child : node, !negation, phraseBindings);
    if (!expression)
        return std::nullopt;

    OneMatch match;
    match.fullTextRows = target.leafHead;
    if (negation) {
        match.source = target.matchedExcept + QLatin1Char(')');
        match.excludes = true;
    } else {
        match.source = target.matchedRows;
        for (qsizetype phrase = 0; phrase < phraseBindings.size() / target.phraseColumns; ++phrase) {
            match.source += target.matchedPhraseCheck;
            match.fullTextRows += target.matchedPhraseCheck;
        }
        match.source += target.matchedStatus;
    }
    match.bindings.append(*expression);
    match.bindings += phraseBindings;
    return match;
}

std::optional<SearchQueryCompiler::MatchLessPhrases>
SearchQueryCompiler::compileAsMatchLessPhrases(const QueryNode &node, const QString &rowFilter) const
{
    const auto *all = node.as<QueryNode::And>();
    if (!all || nestedLevels(node) > kMaximumNestedLevels)
        return std::nullopt;
    const Target &target = m_searchesMail ? mailTarget() : documentsTarget();
    std::vector<QueryNode> positives;
    std::vector<const QueryNode::Phrase *> phrases;
    for (const QueryNode *child : keptChildren(all->children)) {
        if (const auto *negation = child->as<QueryNode::Not>()) {
            const auto *quoted = negation->child->as<QueryNode::Phrase>();
            if (!quoted)
                return std::nullopt;
            phrases.push_back(quoted);
        } else {
            positives.push_back(*child);
        }
    }
    if (positives.empty() || phrases.empty())
        return std::nullopt;
    std::optional<OneMatch> kept = compileAsOneMatch(QueryNode::andOf(std::move(positives)));
    if (!kept || kept->excludes)
        return std::nullopt;

    MatchLessPhrases split {std::move(*kept), {}};
    const QString filter = QStringLiteral(" AND ") + rowFilter + QLatin1Char('(') + target.ftsTable
        + QStringLiteral(".rowid)");
    for (const QueryNode::Phrase *quoted : phrases) {
        const QString normalized = SearchQueryCompiler::normalizedPhrase(quoted->text);
        OneMatch excluded;
        excluded.fullTextRows = target.leafHead + filter + target.matchedPhraseCheck;
        excluded.bindings.append(SearchQueryCompiler::fts5Quoted(normalized));
        for (int column = 0; column < target.phraseColumns; ++column)
            excluded.bindings.append(normalized);
        split.excluded.push_back(std::move(excluded));
    }
    return split;
}

SearchQueryPlan::SQLSetQuery SearchQueryCompiler::OneMatch::setQuery() const
{
    return {QStringLiteral("SELECT matched.id AS id ") + source, bindings};
}

QString SearchQueryCompiler::prefixExpression(const QString &prefixQuery, const QString &prefix)
{
    const QStringList stems = PrefixStems::missedStems(prefix);
    if (stems.isEmpty())
        return prefixQuery;
    QString expression = QLatin1Char('(') + prefixQuery;
    for (const QString &stem : stems)
        expression += QStringLiteral(" OR ") + fts5Quoted(stem);
    return expression + QLatin1Char(')');
}

QString SearchQueryCompiler::wordExpression(const QString &word)
{
    return ftsWordExpression(word, strippingTrailingStars(word));
}

QString SearchQueryCompiler::strippingTrailingStars(const QString &term)
{
    qsizetype end = term.size();
    while (end > 0 && term[end - 1] == QLatin1Char('*'))
        --end;
    return term.left(end);
}

bool SearchQueryCompiler::requiresQuoting(const QString &text)
{
    for (qsizetype i = 0; i < text.size();) {
        if (!isAlphanumericOrUnderscore(codePointAt(text, i)))
            return true;
    }
    return false;
}

bool SearchQueryCompiler::usesPrefixMatching(const QString &term)
{
    const QString stripped = strippingTrailingStars(term);
    if (requiresQuoting(stripped))
        return false;
    if (term.endsWith(QLatin1Char('*')))
        return true;
    // A character is numeric by its base: marks that follow a digit stay with it.
    for (qsizetype i = 0; i < stripped.size();) {
        const char32_t codePoint = codePointAt(stripped, i);
        const QChar::Category category = QChar::category(codePoint);
        const bool isMark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
        if (!isMark && !QChar::isNumber(codePoint))
            return true;
    }
    return false;
}

bool SearchQueryCompiler::isNoiseWord(const QString &word)
{
    // The noise words are ASCII and at most six letters long, and no other character
    // lower-cases to an ASCII letter they hold, so anything else is rejected before the
    // set is asked.
    constexpr qsizetype longest = 6;
    if (word.isEmpty() || word.size() > longest)
        return false;
    char lowered[longest];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t unit = word[i].unicode();
        if (unit >= 0x80)
            return false;
        lowered[i] = char(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
    }
    return std::binary_search(std::begin(kIntersectNoiseWords), std::end(kIntersectNoiseWords),
                              std::string_view(lowered, size_t(word.size())));
}

bool SearchQueryCompiler::isIntersectNoise(const QueryNode &node)
{
    if (const auto *word = node.as<QueryNode::Term>())
        return isNoiseWord(strippingTrailingStars(word->text));
    if (const auto *negation = node.as<QueryNode::Not>())
        return isIntersectNoise(*negation->child);
    return false;
}

bool SearchQueryCompiler::nodeIsOnlyNoise(const QueryNode &node)
{
    if (const auto *word = node.as<QueryNode::Term>())
        return isNoiseWord(strippingTrailingStars(word->text));
    const std::vector<QueryNode> *children = nullptr;
    if (const auto *all = node.as<QueryNode::And>())
        children = &all->children;
    else if (const auto *any = node.as<QueryNode::Or>())
        children = &any->children;
    if (!children || children->empty())
        return false;
    for (const QueryNode &child : *children) {
        if (!nodeIsOnlyNoise(child))
            return false;
    }
    return true;
}

QString SearchQueryCompiler::normalizedPhrase(const QString &phrase)
{
    if (!phrase.contains(QChar(u'\0')))
        return TextUtilities::collapsedWhitespace(phrase);
    QString withoutNul = phrase;
    withoutNul.replace(QChar(u'\0'), QLatin1Char(' '));
    return TextUtilities::collapsedWhitespace(withoutNul);
}

QString SearchQueryCompiler::fts5Quoted(const QString &text)
{
    // FTS5 reads its expression as a C string: a NUL would end it inside the quotes and
    // fail the whole search, so it separates words as white space does.
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar unit : text) {
        if (unit == QLatin1Char('"'))
            quoted += QLatin1Char('"');
        quoted += unit.isNull() ? QLatin1Char(' ') : unit;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString SearchQueryCompiler::nearOperand(const QueryNode &operand)
{
    if (const auto *quoted = operand.as<QueryNode::Phrase>())
        return fts5Quoted(normalizedPhrase(quoted->text));
    const auto *term = operand.as<QueryNode::Term>();
    const QString word = term ? term->text : QString();
    QString expression = fts5Quoted(strippingTrailingStars(word));
    if (usesPrefixMatching(word))
        expression += QLatin1Char('*');
    return expression;
}

QString SearchQueryCompiler::nearExpression(const QueryNode &left, const QueryNode &right, qint64 distance)
{
    return QLatin1String("NEAR(") + nearOperand(left) + QLatin1Char(' ') + nearOperand(right)
        + QLatin1String(", ") + QString::number(distance) + QLatin1Char(')');
}
