#include "Query/MessageHeaderCache.h"

#include <algorithm>

namespace {

// A block as the C library's allocator (glibc's, on a 64-bit system) hands it out: the size
// asked for and its own 8 bytes, rounded up to 16, and at least 32.
qsizetype heapBlock(qsizetype bytes)
{
    return std::max<qsizetype>(32, (bytes + 8 + 15) & ~qsizetype(15));
}

// What Qt asks for beside a byte array's bytes: its header before them and room for a
// terminator after.
constexpr qsizetype byteArrayHeader = 16;
constexpr qsizetype byteArrayTerminator = 2;
// The recipients whose ends a file holds in place, without a block of their own.
constexpr qsizetype endsInPlace = 2;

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
    qsizetype cost = 0;
    if (values.capacity() > 0)
        cost += heapBlock(byteArrayHeader + values.capacity() + byteArrayTerminator);
    if (recipientEnds.capacity() > endsInPlace)
        cost += heapBlock(recipientEnds.capacity() * qsizetype(sizeof(qint32)));
    return cost;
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

bool MessageHeaderCache::Refresh::fits(qsizetype cost) const
{
    // Room is left for the places of the files still to come, as many as there were.
    const qsizetype placesToCome = qsizetype(m_cache.m_files.size()) - qsizetype(m_files.size());
    return m_cost + std::max<qsizetype>(placesToCome, 0) * fileCost + cost <= m_cache.m_budget;
}

const MessageHeaderCache::Correspondents *MessageHeaderCache::Refresh::add(qint64 id, std::optional<double> revision,
                                                                          const std::function<Correspondents()> &read)
{
    const std::vector<File> &known = m_cache.m_files;
    while (m_next < known.size() && known[m_next].id < id)
        ++m_next;
    File &file = m_files.emplace_back(File {id, revision, std::nullopt});
    m_cost += fileCost;
    // Copied, not moved: the files known stay whole until the refresh finishes, so those
    // that no longer fit can be handed to the search as they are.
    if (m_next < known.size() && known[m_next].id == id && revision && known[m_next].revision == revision
        && known[m_next].correspondents) {
        const Correspondents &kept = *known[m_next].correspondents;
        if (!fits(kept.cost()))
            return &kept;
        m_cost += file.correspondents.emplace(kept).cost();
        return &*file.correspondents;
    }
    if (m_full || !fits(0))
        return nullptr;
    Correspondents correspondents = read();
    if (!fits(correspondents.cost())) {
        m_full = true;
        return &m_unkept.emplace(std::move(correspondents));
    }
    m_cost += correspondents.cost();
    return &file.correspondents.emplace(std::move(correspondents));
}

const std::vector<MessageHeaderCache::File> &MessageHeaderCache::Refresh::finish(std::optional<qint64> version)
{
    m_files.shrink_to_fit();
    // More files than there were took the room left for the known ones' places: the last
    // kept texts give theirs back.
    for (auto file = m_files.rbegin(); m_cost > m_cache.m_budget && file != m_files.rend(); ++file) {
        if (file->correspondents) {
            m_cost -= file->correspondents->cost();
            file->correspondents.reset();
        }
    }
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
    m_cost = qsizetype(m_files.size()) * fileCost;
    for (const File &file : m_files) {
        if (file.correspondents)
            m_cost += file.correspondents->cost();
    }
}
