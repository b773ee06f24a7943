#include "Query/MessageHeaderCache.h"

#include <algorithm>

namespace {

// What a file's correspondents take beside their texts: the block that holds the texts and
// the file's own room.
constexpr qsizetype fileOverhead = 64;

}

bool MessageHeaderCache::Correspondents::senderHolds(QByteArrayView foldedTerm) const
{
    return senderEnd >= 0 && QByteArrayView(values).first(senderEnd).contains(foldedTerm);
}

bool MessageHeaderCache::Correspondents::aRecipientHolds(QByteArrayView foldedTerm) const
{
    qsizetype start = std::max(senderEnd, 0);
    return std::any_of(recipientEnds.cbegin(), recipientEnds.cend(), [&](qint32 end) {
        const QByteArrayView value = QByteArrayView(values).sliced(start, end - start);
        start = end;
        return value.contains(foldedTerm);
    });
}

qsizetype MessageHeaderCache::Correspondents::cost() const
{
    return values.size() + fileOverhead;
}

MessageHeaderCache::MessageHeaderCache(qsizetype budget)
    : m_budget(budget)
{
}

const std::vector<MessageHeaderCache::File> *MessageHeaderCache::filesAt(std::optional<qint64> version) const
{
    return version && m_version == version ? &m_files : nullptr;
}

MessageHeaderCache::Refresh::Refresh(MessageHeaderCache &cache)
    : m_cache(cache)
{
    m_files.reserve(cache.m_files.size());
}

void MessageHeaderCache::Refresh::add(qint64 id, std::optional<double> revision,
                                      const std::function<Correspondents()> &read)
{
    const std::vector<File> &known = m_cache.m_files;
    while (m_next < known.size() && known[m_next].id < id)
        ++m_next;
    File &file = m_files.emplace_back(File {id, revision, std::nullopt});
    // Copied, not moved: the files known stay whole until the refresh finishes.
    if (m_next < known.size() && known[m_next].id == id && revision && known[m_next].revision == revision
        && known[m_next].correspondents)
        file.correspondents = known[m_next].correspondents;
    else if (m_cost < m_cache.m_budget)
        file.correspondents = read();
    if (!file.correspondents)
        return;
    if (m_cost + file.correspondents->cost() > m_cache.m_budget)
        file.correspondents.reset();
    else
        m_cost += file.correspondents->cost();
}

const std::vector<MessageHeaderCache::File> &MessageHeaderCache::Refresh::finish(std::optional<qint64> version)
{
    m_cache.m_files = std::move(m_files);
    m_cache.m_version = version;
    m_cache.m_cost = m_cost;
    m_cache.m_new = false;
    return m_cache.m_files;
}

void MessageHeaderCache::take(std::vector<File> files)
{
    if (!m_new)
        return;
    m_new = false;
    m_files = std::move(files);
    m_version.reset();
    m_cost = 0;
    for (File &file : m_files) {
        if (!file.correspondents)
            continue;
        if (m_cost + file.correspondents->cost() > m_budget)
            file.correspondents.reset();
        else
            m_cost += file.correspondents->cost();
    }
}
