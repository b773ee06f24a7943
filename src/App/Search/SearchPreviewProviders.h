#pragma once

#include "App/Search/PreviewSourceExtractors.h"
#include "Model/DocumentRecord.h"
#include "Model/MailMessage.h"
#include "Model/SearchResult.h"
#include "Store/IndexedPagePreview.h"
#include "Support/CancellationToken.h"
#include "Support/DebugLogLevel.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class DebugConsole;
class SQLiteIndexStore;

// The five providers the preview pane reads beside the selected result: its text, its mail
// message, when it was indexed, its extraction notes and the indexed page of its match. They
// read the index through the read-only preview connection, never the search connection. A
// file's missing text is read again from the file for doc, docx, wpd and rtf (see
// PreviewSourceExtractors); what is read that way is shown only, never written to the index.
//
// Every provider swallows its failures: the preview always gets a value, at worst the
// result's own snippet or nothing, and the console gets at most one line. A cancelled token
// (the selection moved on) ends a provider quietly.
//
// The operations start on the main thread, reach the store through background work, and
// return on the main thread. They keep no state: each runs on its own copy of the
// providers, so any number may run at once, and one may outlive the object that started it.
class SearchPreviewProviders {
public:
    SearchPreviewProviders(std::shared_ptr<SQLiteIndexStore> previewStore, QPointer<DebugConsole> debugConsole,
                           PreviewSourceExtractors sourceExtractors = PreviewSourceExtractors());

    // The stored text of a file, else its fallback text, else the normalized snippet; the
    // message of a mail result as the store renders it, else the normalized snippet. "" once
    // cancelled.
    QCoro::Task<QString> previewText(SearchResult result,
                                     CancellationToken token = CancellationToken::current()) const;
    // Nothing for a file result.
    QCoro::Task<std::optional<MailMessage>> mailMessage(SearchResult result,
                                                        CancellationToken token = CancellationToken::current()) const;
    QCoro::Task<std::optional<double>> lastIndexedAt(QString path,
                                                     CancellationToken token = CancellationToken::current()) const;
    // The document's stored error message.
    QCoro::Task<std::optional<QString>> extractionNotes(QString path,
                                                        CancellationToken token = CancellationToken::current()) const;
    // The page that holds the match, ranked by the result's OCR-match expression, else by the
    // positive words of committedQuery (the query whose results are shown).
    QCoro::Task<IndexedPagePreview> indexedPagePreview(SearchResult result, QString committedQuery,
                                                       CancellationToken token = CancellationToken::current()) const;

    // The ranking expression of a query text: its operators split off, the rest parsed, the
    // positive words, phrases and proximities joined with " OR "; nothing for a query that
    // does not parse or has none.
    static std::optional<QString> rankingExpression(const QString &committedQuery);

private:
    // The bodies of the operations. Each is handed a copy of the providers, so nothing it
    // touches after a suspension belongs to the object that started it.
    static QCoro::Task<QString> loadMailPreviewText(SearchPreviewProviders self, SearchResult result,
                                                    CancellationToken token);
    static QCoro::Task<QString> loadFilePreviewText(SearchPreviewProviders self, SearchResult result,
                                                    CancellationToken token);
    static QCoro::Task<std::optional<QString>> loadPreviewTextFromSource(SearchPreviewProviders self,
                                                                         SearchResult result, CancellationToken token);
    static QCoro::Task<std::optional<MailMessage>> loadMailMessage(SearchPreviewProviders self, SearchResult result,
                                                                   CancellationToken token);
    static QCoro::Task<std::optional<DocumentRecord>> loadDocument(SearchPreviewProviders self, QString path,
                                                                   CancellationToken token);
    static QCoro::Task<std::optional<double>> loadLastIndexedAt(SearchPreviewProviders self, QString path,
                                                                CancellationToken token);
    static QCoro::Task<std::optional<QString>> loadExtractionNotes(SearchPreviewProviders self, QString path,
                                                                   CancellationToken token);
    static QCoro::Task<IndexedPagePreview> loadIndexedPagePreview(SearchPreviewProviders self, SearchResult result,
                                                                  QString committedQuery, CancellationToken token);

    void log(const QString &message, DebugLogLevel level) const;

    std::shared_ptr<SQLiteIndexStore> m_previewStore;
    QPointer<DebugConsole> m_debugConsole;
    PreviewSourceExtractors m_sourceExtractors;
};
