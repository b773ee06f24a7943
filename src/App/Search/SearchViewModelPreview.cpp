#include "App/Search/SearchViewModel.h"

QString SearchViewModel::previewSearchQuery() const
{
    return m_committedQuery;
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
    return m_previewProviders.indexedPagePreview(std::move(result), m_committedQuery);
}
