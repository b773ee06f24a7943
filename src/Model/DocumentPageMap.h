#pragma once

#include "Model/IndexedPageText.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

struct AssembledPageText;

// Where each page's text lies inside a document's one stored text, and whether the page
// was read completely. Positions count UTF-16 code units of the stored text.
struct DocumentPageMap {
    struct Span {
        qint64 page = 0;
        qint64 location = 0;
        // 0 when nothing of the page is stored.
        qint64 length = 0;
        // The page was read completely and its whole normalised text is stored.
        bool complete = false;

        friend bool operator==(const Span &, const Span &) = default;
    };

    // The document's page count, whether or not every page has a span.
    qint64 totalPages = 0;
    // One per page text that was assembled, in ascending page order.
    QList<Span> spans;

    // The one place where page texts become a stored text: each page normalised to one
    // line, pages in ascending order joined by single spaces, then legacyText (text that
    // belongs to no page) unchanged after them. The whole stays within the extracted-text
    // cap, so the cap applied afterwards never cuts it again. Every page text gets a span,
    // of length 0 when nothing of it fits. The map's page count is totalPages as given.
    static AssembledPageText assemble(QList<IndexedPageText> pages, qint64 totalPages, const QString &legacyText);

    // The page texts cut out of the stored text again, one per span that lies inside it.
    QList<IndexedPageText> pages(const QString &text) const;

    // The page of the first span (length > 0) that overlaps the first occurrence of the
    // snippet in the text, ignoring case and diacritics; nothing when there is none.
    std::optional<qint64> page(const QString &snippet, const QString &text) const;

    qint64 completedPages() const;
    // "3 pages indexed", or "Partly indexed: 3 of 10 pages searchable".
    QString coverageDescription() const;

    friend bool operator==(const DocumentPageMap &, const DocumentPageMap &) = default;
};

// A stored text and where its pages lie in it.
struct AssembledPageText {
    QString text;
    DocumentPageMap pageMap;
};

// JSON: {"totalPages", "spans": [{"page", "location", "length", "complete"}]}, every key
// required. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const DocumentPageMap::Span &span);
void from_json(const nlohmann::json &json, DocumentPageMap::Span &span);
void to_json(nlohmann::json &json, const DocumentPageMap &map);
void from_json(const nlohmann::json &json, DocumentPageMap &map);
