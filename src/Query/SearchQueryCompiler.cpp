#include "Query/SearchQueryCompiler.h"

#include "Query/SearchTextFolding.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The words dropped from AND and OR groups: too common to narrow a search, and costly
// to intersect.
const QSet<QString> &intersectNoiseWords()
{
    static const QSet<QString> words = {
        QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("the"), QStringLiteral("and"),
        QStringLiteral("or"), QStringLiteral("of"), QStringLiteral("to"), QStringLiteral("in"),
        QStringLiteral("on"), QStringLiteral("at"), QStringLiteral("by"), QStringLiteral("for"),
        QStringLiteral("is"), QStringLiteral("are"), QStringLiteral("was"), QStringLiteral("were"),
        QStringLiteral("be"), QStringLiteral("been"), QStringLiteral("as"), QStringLiteral("it"),
        QStringLiteral("its"), QStringLiteral("this"), QStringLiteral("that"), QStringLiteral("these"),
        QStringLiteral("those"), QStringLiteral("with"), QStringLiteral("from"), QStringLiteral("but"),
        QStringLiteral("into"), QStringLiteral("than"), QStringLiteral("then"), QStringLiteral("so"),
        QStringLiteral("if"), QStringLiteral("no"), QStringLiteral("not"), QStringLiteral("do"),
        QStringLiteral("does"), QStringLiteral("did"), QStringLiteral("has"), QStringLiteral("have"),
        QStringLiteral("had"), QStringLiteral("will"), QStringLiteral("would"), QStringLiteral("can"),
        QStringLiteral("could"), QStringLiteral("should"),
    };
    return words;
}

// The tables of one search target. The names are constants of the schema, never user
// text, so they are the only words spliced into the SQL.
struct Target {
    QLatin1String idTable;
    QLatin1String ftsTable;
    QLatin1String universe;
    QLatin1String indexedMatchCheck;
    QLatin1String phraseCheck;
    int phraseColumns;
};

// Each phrase column is folded before LIKE compares it with the folded pattern: SQLite's
// LIKE folds ASCII letter case only, while FTS5 has already matched across case,
// diacritics and typographic apostrophes. Without the fold a quoted phrase would find
// fewer documents than the same words unquoted.
const Target kDocuments{
    QLatin1String("documents"),
    QLatin1String("document_content_fts"),
    QLatin1String("SELECT id FROM documents WHERE extraction_status = 'indexed'"),
    QLatin1String("EXISTS (SELECT 1 FROM documents AS matched WHERE matched.id = document_content_fts.rowid"
                  " AND matched.extraction_status = 'indexed')"),
    QLatin1String("veltora_fold(content) LIKE ? ESCAPE '\\' OR veltora_fold(file_name) LIKE ? ESCAPE '\\'"),
    2,
};

const Target kMail{
    QLatin1String("mail_messages"),
    QLatin1String("mail_content_fts"),
    QLatin1String("SELECT id FROM mail_messages"),
    QLatin1String("EXISTS (SELECT 1 FROM mail_messages AS matched WHERE matched.id = mail_content_fts.rowid)"),
    QLatin1String("veltora_fold(body) LIKE ? ESCAPE '\\' OR veltora_fold(subject) LIKE ? ESCAPE '\\'"
                  " OR veltora_fold(sender) LIKE ? ESCAPE '\\' OR veltora_fold(recipients) LIKE ? ESCAPE '\\'"),
    4,
};

using SQLSetQuery = SearchQueryPlan::SQLSetQuery;

QString likePattern(const QString &normalizedPhrase)
{
    QString escaped = foldSearchText(normalizedPhrase);
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// "SELECT rowid AS id FROM F WHERE F MATCH ?", any further condition, then the check
// that the row's document is searchable.
QString ftsLeafSql(const Target &target, const QString &condition = QString())
{
    QString sql = QLatin1String("SELECT rowid AS id FROM ") + target.ftsTable + QLatin1String(" WHERE ")
        + target.ftsTable + QLatin1String(" MATCH ?");
    if (!condition.isEmpty())
        sql += QLatin1String(" AND ") + condition;
    return sql + QLatin1String(" AND ") + target.indexedMatchCheck;
}

SearchQueryPlan::SQLSetQuery nothing(const Target &target)
{
    return {QLatin1String("SELECT id FROM ") + target.idTable + QLatin1String(" WHERE 0"), {}};
}

SQLSetQuery atom(const Target &target, const QString &word)
{
    const QString stripped = SearchQueryCompiler::strippingTrailingStars(word);
    if (stripped.isEmpty())
        return nothing(target);
    const QString expression = SearchQueryCompiler::usesPrefixMatching(word)
        ? stripped + QLatin1Char('*')
        : SearchQueryCompiler::fts5Quoted(stripped);
    return {ftsLeafSql(target), {expression}};
}

SQLSetQuery exactPhrase(const Target &target, const QString &phrase)
{
    const QString normalized = SearchQueryCompiler::normalizedPhrase(phrase);
    SQLSetQuery query;
    query.sql = ftsLeafSql(target, QLatin1Char('(') + target.phraseCheck + QLatin1Char(')'));
    query.bindings.append(SearchQueryCompiler::fts5Quoted(normalized));
    const QString pattern = likePattern(normalized);
    for (int column = 0; column < target.phraseColumns; ++column)
        query.bindings.append(pattern);
    return query;
}

QString nearLiteral(const QueryNode &operand)
{
    if (const auto *quoted = operand.as<QueryNode::Phrase>())
        return SearchQueryCompiler::normalizedPhrase(quoted->text);
    return QString();
}

bool isWordOrPhrase(const QueryNode &node)
{
    return node.as<QueryNode::Term>() || node.as<QueryNode::Phrase>();
}

SQLSetQuery compileNode(const Target &target, const QueryNode &node);

SQLSetQuery combine(const Target &target, const std::vector<QueryNode> &children, QLatin1String joiner)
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
    SQLSetQuery combined;
    for (const QueryNode *child : kept) {
        const SQLSetQuery part = compileNode(target, *child);
        if (!combined.sql.isEmpty())
            combined.sql += QLatin1Char(' ') + joiner + QLatin1Char(' ');
        combined.sql += QLatin1String("SELECT id FROM (") + part.sql + QLatin1Char(')');
        combined.bindings += part.bindings;
    }
    return combined;
}

SQLSetQuery compileNode(const Target &target, const QueryNode &node)
{
    if (const auto *word = node.as<QueryNode::Term>())
        return atom(target, word->text);
    if (const auto *quoted = node.as<QueryNode::Phrase>())
        return exactPhrase(target, quoted->text);
    if (const auto *proximity = node.as<QueryNode::Near>()) {
        // FTS5's NEAR takes phrases only; the parser never builds anything else here.
        if (!isWordOrPhrase(*proximity->left) || !isWordOrPhrase(*proximity->right))
            return nothing(target);
        const QString sql = ftsLeafSql(target, QLatin1String("veltora_near_exact(") + target.ftsTable
                                                   + QLatin1String(", ?, ?, ?)"));
        return {sql,
                {SearchQueryCompiler::nearExpression(*proximity->left, *proximity->right, proximity->distance),
                 nearLiteral(*proximity->left), nearLiteral(*proximity->right),
                 QString::number(proximity->distance)}};
    }
    if (const auto *negation = node.as<QueryNode::Not>()) {
        const SQLSetQuery child = compileNode(target, *negation->child);
        return {target.universe + QLatin1String(" EXCEPT SELECT id FROM ") + target.idTable
                    + QLatin1String(" WHERE id IN (") + child.sql + QLatin1Char(')'),
                child.bindings};
    }
    if (const auto *all = node.as<QueryNode::And>())
        return combine(target, all->children, QLatin1String("INTERSECT"));
    return combine(target, std::get<QueryNode::Or>(node.value()).children, QLatin1String("UNION"));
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
    return compileNode(m_searchesMail ? kMail : kDocuments, node);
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
    for (const char32_t codePoint : text.toUcs4()) {
        if (!isAlphanumericOrUnderscore(codePoint))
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
    for (const char32_t codePoint : stripped.toUcs4()) {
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
    return intersectNoiseWords().contains(word.toLower());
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
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString normalized = phrase;
    normalized.replace(QChar(u'\0'), QLatin1Char(' '));
    normalized.replace(whiteSpace, QStringLiteral(" "));
    return normalized.trimmed();
}

QString SearchQueryCompiler::fts5Quoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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
