/*
 * An LRU cache of page images: m_entries holds the entries most recently used first, m_index maps
 * each key to its list node so lookups need not walk the list, and m_bytes is the sum of the kept
 * images' sizes.
 */
#include "PdfPageImageCache.h"

#include <cmath>

PdfPageImageCache::PdfPageImageCache(qint64 limitBytes)
    : m_limitBytes(limitBytes)
{
}

PdfPageImageCache::Key PdfPageImageCache::keyOf(qsizetype pageIndex, double scale)
{
    // Example: scales 1.5 and 1.5004 both round to 1500 and share one entry; 1.5006 gives 1501.
    return {pageIndex, qint64(std::llround(scale * 1000))};
}

QImage PdfPageImageCache::find(qsizetype pageIndex, double scale)
{
    const auto found = m_index.constFind(keyOf(pageIndex, scale));
    if (found == m_index.constEnd())
        return {};
    // splice moves the node to the front without invalidating the iterator stored in m_index.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

QImage PdfPageImageCache::findAnyScale(qsizetype pageIndex) const
{
    for (const Entry &entry : m_entries) {
        if (entry.key.pageIndex == pageIndex)
            return entry.image;
    }
    return {};
}

bool PdfPageImageCache::contains(qsizetype pageIndex, double scale) const
{
    return m_index.contains(keyOf(pageIndex, scale));
}

void PdfPageImageCache::insert(qsizetype pageIndex, double scale, const QImage &image)
{
    const Key key = keyOf(pageIndex, scale);
    // The old entry is removed before the checks below, so inserting a null or oversized image
    // drops the page at that scale.
    if (const auto found = m_index.constFind(key); found != m_index.constEnd()) {
        m_bytes -= (*found)->image.sizeInBytes();
        m_entries.erase(*found);
        m_index.remove(key);
    }
    const qint64 size = image.sizeInBytes();
    if (image.isNull() || size > m_limitBytes)
        return;
    // Evicts from the back, the least recently used, until the new image fits.
    while (!m_entries.empty() && m_bytes + size > m_limitBytes) {
        m_bytes -= m_entries.back().image.sizeInBytes();
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
    m_entries.push_front({key, image});
    m_index.insert(key, m_entries.begin());
    m_bytes += size;
}

void PdfPageImageCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}
