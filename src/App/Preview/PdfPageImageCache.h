#pragma once

#include <QHash>
#include <QImage>

#include <list>

// The rendered pages of the shown PDF, the least recently used dropped first once their
// images together would pass the byte limit. An image counts with its bytes; one larger than
// the whole limit is not kept.
class PdfPageImageCache {
public:
    static constexpr qint64 defaultLimitBytes = qint64(192) * 1024 * 1024;

    explicit PdfPageImageCache(qint64 limitBytes = defaultLimitBytes);

    // The page's image at scale (device pixels per point), marked as just used; null when absent.
    QImage find(qsizetype pageIndex, double scale);
    // Any image of the page, at whatever scale, without marking it: what a page shows while
    // its rendering at a new scale is on its way.
    QImage findAnyScale(qsizetype pageIndex) const;
    bool contains(qsizetype pageIndex, double scale) const;
    void insert(qsizetype pageIndex, double scale, const QImage &image);
    void clear();

    qint64 bytes() const { return m_bytes; }
    qint64 limitBytes() const { return m_limitBytes; }
    qsizetype count() const { return qsizetype(m_entries.size()); }

private:
    struct Key {
        qsizetype pageIndex = 0;
        // The scale in thousandths, so two requests for one scale always meet.
        qint64 scale = 0;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.pageIndex, key.scale); }
    struct Entry {
        Key key;
        QImage image;
    };
    static Key keyOf(qsizetype pageIndex, double scale);

    qint64 m_limitBytes;
    qint64 m_bytes = 0;
    // Most recently used first.
    std::list<Entry> m_entries;
    QHash<Key, std::list<Entry>::iterator> m_index;
};
