#pragma once

#include "Model/MailSearchFilters.h"
#include "Model/SearchResultFilters.h"

#include <QString>
#include <QStringList>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// A natural-language request read by rules alone, such as "pdfs from last month about
// settlement excluding drafts": the local Boolean query for its content, the content
// terms, the narrowing it names (file names, folders, wanted and excluded file types, a
// date range), the clauses every executed query must also satisfy, and the narrowing of
// a mail search. The same request, instant and calendar always give the same intent;
// every AI stage builds it afresh and nothing stores it. Building never fails: a request
// the rules make nothing of gives empty fields.
struct AISearchIntent {
    // The Boolean query for the request's content; empty when nothing is left to search for.
    QString contentQuery;
    // Words and phrases, at most 8; for a literal Boolean request its positive terms.
    QStringList terms;
    // Only fileNameTerms, pathTerms, typeFilters, excludedFileTypes and the dates are set,
    // and for a mail-only request allowedFileTypes: the types of the Email group.
    SearchResultFilters filters;
    // First `NOT "word"` for each excluded word or phrase, then `"term"` for each content
    // term that must appear: a name, a number, a phrase, a status such as signed.
    QStringList requiredClauses;
    // The request was itself a valid Boolean query.
    bool literalBoolean = false;
    // The request asks for mail, by a from: or to: value or by saying email or message.
    bool mailOnly = false;
    // Folder, sender and recipient terms; no subject terms, no dates.
    MailSearchFilters mailFilters;
    // The request reads as a sentence, so a planner may search with related wording.
    bool allowsTopicRewrite = false;

    AISearchIntent() = default;
    // `now` is the current instant in seconds since 1970; `calendar`, with its time zone,
    // dates every date phrase.
    AISearchIntent(const QString &request, double now, const icu::Calendar &calendar);

    // `query` joined with the required clauses that `filters` does not already satisfy: a
    // required term is satisfied by an equal folder or file-name term, whatever its
    // letter case; an exclusion never is. Each part is parenthesised and the parts are
    // joined with AND; with no clause left, `query` unchanged.
    QString constrain(const QString &query, const SearchResultFilters &filters) const;

    friend bool operator==(const AISearchIntent &, const AISearchIntent &) = default;
};
