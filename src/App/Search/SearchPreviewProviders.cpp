/*
 * Implements the preview pane's providers as static coroutines, each handed a copy of the
 * providers object, so the store, console pointer and extractor table stay reachable across
 * suspensions. Store reads run through withUserInitiatedWork with the caller's token. A
 * CancellationError ends an operation with its empty value, and other exceptions become at most
 * one console line plus a fallback value. File text prefers the stored text, then a worker
 * extraction from the file, then the normalized snippet. Mail text prefers the store's mail
 * content, then the snippet.
 */
#include "App/Search/SearchPreviewProviders.h"

#include "Model/ExtractedDocument.h"
#include "Model/MaroviError.h"
#include "Model/TextUtilities.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryPlan.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/LocalFileAvailability.h"
#include "Support/WithUserInitiatedWork.h"

#include <exception>

namespace {

// Logged when the thrown value is not a std::exception.
const QString unknownError = QStringLiteral("Unknown error");

QString normalizedSnippet(const SearchResult &result)
{
    return TextUtilities::normalizedPreviewText(result.snippet);
}

// A stored or extracted text may be as long as the text cap, so it is normalized off the
// main thread; the token is tested before and after.
QCoro::Task<QString> normalizedInBackground(QString text, CancellationToken token)
{
    return withUserInitiatedWork(
        [text = std::move(text)](const CancellationToken &current) {
            current.throwIfCancelled();
            QString normalized = TextUtilities::normalizedPreviewText(text);
            current.throwIfCancelled();
            return normalized;
        },
        std::move(token));
}

} // namespace

SearchPreviewProviders::SearchPreviewProviders(std::shared_ptr<SQLiteIndexStore> previewStore,
                                               QPointer<DebugConsole> debugConsole,
                                               PreviewSourceExtractors sourceExtractors)
    : m_previewStore(std::move(previewStore))
    , m_debugConsole(std::move(debugConsole))
    , m_sourceExtractors(std::move(sourceExtractors))
{
}

QCoro::Task<QString> SearchPreviewProviders::previewText(SearchResult result, CancellationToken token) const
{
    // Email results take the mail path; every other source type is read as a file.
    if (result.sourceType == SearchSourceType::email)
        return loadMailPreviewText(*this, std::move(result), std::move(token));
    return loadFilePreviewText(*this, std::move(result), std::move(token));
}

QCoro::Task<std::optional<MailMessage>> SearchPreviewProviders::mailMessage(SearchResult result,
                                                                           CancellationToken token) const
{
    return loadMailMessage(*this, std::move(result), std::move(token));
}

QCoro::Task<std::optional<double>> SearchPreviewProviders::lastIndexedAt(QString path, CancellationToken token) const
{
    return loadLastIndexedAt(*this, std::move(path), std::move(token));
}

QCoro::Task<std::optional<QString>> SearchPreviewProviders::extractionNotes(QString path,
                                                                           CancellationToken token) const
{
    return loadExtractionNotes(*this, std::move(path), std::move(token));
}

QCoro::Task<IndexedPagePreview> SearchPreviewProviders::indexedPagePreview(SearchResult result, QString committedQuery,
                                                                          CancellationToken token) const
{
    return loadIndexedPagePreview(*this, std::move(result), std::move(committedQuery), std::move(token));
}

std::optional<QString> SearchPreviewProviders::rankingExpression(const QString &committedQuery)
{
    try {
        // Operators are split off first and only the remaining query is planned. A parse error
        // gives no ranking expression rather than an error.
        return SearchQueryPlan::make(SearchOperatorParser::parse(committedQuery).query).rankingExpression;
    } catch (const SearchQueryParseError &) {
        return std::nullopt;
    }
}

QCoro::Task<QString> SearchPreviewProviders::loadMailPreviewText(SearchPreviewProviders self, SearchResult result,
                                                                 CancellationToken token)
{
    // Set only by the non-cancellation catch blocks. The log call sits after the try, so the
    // co_return inside the try skips it.
    QString failure;
    try {
        auto reading = withUserInitiatedWork(
            [store = self.m_previewStore, id = result.id] { return store->mailContent(id); }, token);
        const std::optional<QString> content = co_await reading;
        // Missing mail content is not logged and falls back to the snippet. The store's content is
        // returned as it stands, and only the snippet is normalized.
        co_return content ? *content : normalizedSnippet(result);
    } catch (const CancellationError &) {
        co_return QString();
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    } catch (...) {
        failure = unknownError;
    }
    self.log(QStringLiteral("Mail preview load failed for ") + result.fileName + QStringLiteral(": ") + failure,
             DebugLogLevel::error);
    co_return normalizedSnippet(result);
}

QCoro::Task<QString> SearchPreviewProviders::loadFilePreviewText(SearchPreviewProviders self, SearchResult result,
                                                                 CancellationToken token)
{
    // stored stays empty both when the store has no text and when the read failed; failure tells
    // the two cases apart.
    std::optional<QString> stored;
    std::optional<QString> failure;
    try {
        auto reading = withUserInitiatedWork(
            [store = self.m_previewStore, id = result.id] { return store->content(id); }, token);
        stored = co_await reading;
    } catch (const CancellationError &) {
        co_return QString();
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    } catch (...) {
        failure = unknownError;
    }

    // A failed store read still tries the source file first. The read failure is logged as an
    // error only when that fallback also gives nothing; a recovery logs at info level instead.
    if (failure) {
        auto fallback = loadPreviewTextFromSource(self, result, token);
        const std::optional<QString> text = co_await fallback;
        if (text) {
            self.log(QStringLiteral("Preview source fallback recovered ") + result.fileName
                         + QStringLiteral(" after index miss"),
                     DebugLogLevel::info);
            co_return *text;
        }
        self.log(QStringLiteral("Preview load failed for ") + result.fileName + QStringLiteral(": ") + *failure,
                 DebugLogLevel::error);
        co_return normalizedSnippet(result);
    }

    // Stored text that normalizes to empty is treated like missing text and moves on to the source
    // fallback.
    if (stored) {
        QString normalized;
        try {
            auto normalizing = normalizedInBackground(std::move(*stored), token);
            normalized = co_await normalizing;
        } catch (const CancellationError &) {
            co_return QString();
        }
        if (!normalized.isEmpty())
            co_return normalized;
    }

    // Reached when stored text is missing or normalized to empty. A fallback failure here is
    // logged only as loadPreviewTextFromSource's warning, and the snippet is returned without an
    // error line.
    auto fallback = loadPreviewTextFromSource(self, result, token);
    const std::optional<QString> text = co_await fallback;
    if (text) {
        self.log(QStringLiteral("Preview source fallback loaded for ") + result.fileName, DebugLogLevel::info);
        co_return *text;
    }
    co_return normalizedSnippet(result);
}

QCoro::Task<std::optional<QString>> SearchPreviewProviders::loadPreviewTextFromSource(SearchPreviewProviders self,
                                                                                      SearchResult result,
                                                                                      CancellationToken token)
{
    QString failure;
    try {
        // Runs before the type lookup, so it applies even to types with no fallback. If it throws,
        // the catch blocks below log a warning and return nothing.
        LocalFileAvailability::requireDownloaded(result.path);
        // The result's fileType decides. A type with no fallback returns nothing and logs no line.
        const std::optional<AnyDocumentExtractor> extractor = self.m_sourceExtractors.extractor(result.fileType);
        if (!extractor)
            co_return std::nullopt;
        // The worker launcher's own time-out bounds the extraction. The index's limit on top
        // of it would fail with the index's sentence about retrying, which is no concern of a
        // preview.
        auto extraction = extractor->operation()(result.path, token);
        ExtractedDocument document = co_await extraction;
        auto normalizing = normalizedInBackground(std::move(document.text), token);
        QString text = co_await normalizing;
        // Extracted text that normalizes to empty counts as no fallback, so the caller moves on to
        // the snippet.
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    } catch (const CancellationError &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    } catch (...) {
        failure = unknownError;
    }
    self.log(QStringLiteral("Preview source fallback failed for ") + result.fileName + QStringLiteral(": ") + failure,
             DebugLogLevel::warning);
    co_return std::nullopt;
}

QCoro::Task<std::optional<MailMessage>> SearchPreviewProviders::loadMailMessage(SearchPreviewProviders self,
                                                                               SearchResult result,
                                                                               CancellationToken token)
{
    // A file result returns nothing without touching the store.
    if (result.sourceType != SearchSourceType::email)
        co_return std::nullopt;
    QString failure;
    try {
        auto reading = withUserInitiatedWork(
            [store = self.m_previewStore, id = result.id] { return store->mailMessage(id); }, token);
        co_return co_await reading;
    } catch (const CancellationError &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    } catch (...) {
        failure = unknownError;
    }
    self.log(QStringLiteral("Mail metadata load failed for ") + result.fileName + QStringLiteral(": ") + failure,
             DebugLogLevel::warning);
    co_return std::nullopt;
}

QCoro::Task<std::optional<DocumentRecord>> SearchPreviewProviders::loadDocument(SearchPreviewProviders self,
                                                                               QString path, CancellationToken token)
{
    // Every failure, cancellation included, collapses to no record with no log line.
    try {
        auto reading = withUserInitiatedWork(
            [store = self.m_previewStore, path] { return store->fetchDocument(path); }, token);
        co_return co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<double>> SearchPreviewProviders::loadLastIndexedAt(SearchPreviewProviders self, QString path,
                                                                             CancellationToken token)
{
    // loadLastIndexedAt and loadExtractionNotes each fetch the whole record by path and keep one
    // field, so each call is its own store read.
    auto loading = loadDocument(std::move(self), std::move(path), std::move(token));
    const std::optional<DocumentRecord> document = co_await loading;
    if (!document)
        co_return std::nullopt;
    co_return document->lastIndexedAt;
}

QCoro::Task<std::optional<QString>> SearchPreviewProviders::loadExtractionNotes(SearchPreviewProviders self,
                                                                               QString path, CancellationToken token)
{
    auto loading = loadDocument(std::move(self), std::move(path), std::move(token));
    const std::optional<DocumentRecord> document = co_await loading;
    if (!document)
        co_return std::nullopt;
    co_return document->errorMessage;
}

QCoro::Task<IndexedPagePreview> SearchPreviewProviders::loadIndexedPagePreview(SearchPreviewProviders self,
                                                                              SearchResult result,
                                                                              QString committedQuery,
                                                                              CancellationToken token)
{
    // The result's own OCR-match expression wins. The committed query's ranking expression is
    // computed only when the result has none, and it may itself be nothing.
    const std::optional<QString> expression =
        result.ocrMatchExpression ? result.ocrMatchExpression : rankingExpression(committedQuery);
    try {
        auto reading = withUserInitiatedWork(
            [store = self.m_previewStore, result, expression] { return store->indexedPagePreview(result, expression); },
            token);
        co_return co_await reading;
    } catch (...) {
        // Any failure, cancellation included, gives a default-constructed preview with no log
        // line.
        co_return IndexedPagePreview {};
    }
}

void SearchPreviewProviders::log(const QString &message, DebugLogLevel level) const
{
    // The QPointer becomes null once the console is destroyed, so messages logged after that are
    // dropped.
    if (m_debugConsole)
        m_debugConsole->log(message, level);
}
