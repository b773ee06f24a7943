/*
 * Serves the preview pane: the query used to highlight matches, and asynchronous fetches of text,
 * mail, index times, notes and indexed pages, each passed straight to m_previewProviders.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"

QString SearchViewModel::previewSearchQuery() const
{
    // Outside AI mode, or when the AI intent reads the committed query as a literal boolean
    // expression, the committed text is previewed as typed.
    if (m_mode != SearchMode::ai || aiIntent(m_committedQuery).literalBoolean)
        return m_committedQuery;
    if (m_activeHighlightTerms.isEmpty())
        return QString();
    // The preview looks for the strongest term as one phrase.
    QString term = m_activeHighlightTerms.front();
    // Stripping inner quotes keeps the phrase whole; a term a"b becomes "ab".
    term.remove(u'"');
    return u'"' + term + u'"';
}

QCoro::Task<QString> SearchViewModel::previewText(SearchResult result) const
{
    return m_previewProviders.previewText(std::move(result));
}

QCoro::Task<std::optional<MailMessage>> SearchViewModel::mailMessage(SearchResult result) const
{
    return m_previewProviders.mailMessage(std::move(result));
}

QCoro::Task<std::optional<double>> SearchViewModel::lastIndexedAt(QString path) const
{
    return m_previewProviders.lastIndexedAt(std::move(path));
}

QCoro::Task<std::optional<QString>> SearchViewModel::extractionNotes(QString path) const
{
    return m_previewProviders.extractionNotes(std::move(path));
}

QCoro::Task<IndexedPagePreview> SearchViewModel::indexedPagePreview(SearchResult result) const
{
    // The committed query goes along so the indexed page can be matched against what was searched.
    return m_previewProviders.indexedPagePreview(std::move(result), m_committedQuery);
}
