#pragma once

#include "Query/SearchOperatorFilters.h"

#include <QString>

// Takes the operators from:, to: and in: out of a Boolean query before it is parsed.
// An operator counts only at the start of a word and never inside quotation marks
// (U+0022, U+201C, U+201D, any of which opens or closes a quoted region); its keyword
// matches in any letter case. Never fails; pure.
//
// The query parser's length limit (SearchQueryParser::maximumUtf8Bytes) applies first: a
// longer text comes back whole, with no operators taken out, for the query parser to refuse
// as too long. So a pasted text of any size costs no more than one at the limit.
namespace SearchOperatorParser {

enum class OperatorKind { from, to, in };

struct ParseResult {
    QString query;
    SearchOperatorFilters filters;
    bool operator==(const ParseResult &) const = default;
};

ParseResult parse(const QString &text);

// Replaces every whole word equal to `token` (ignoring letter case) by `replacement`,
// leaving quoted text and operator clauses untouched. Words are runs of letters,
// numbers and "_"; the text is not trimmed.
QString replacingBareToken(const QString &token, const QString &replacement, const QString &text);

}
