#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <functional>
#include <optional>
#include <vector>

// The indexed message files one search connection knows, each with its sender and
// recipients as the from: and to: operators compare them (folded by foldSearchText, in
// UTF-8), so that a stored text is read once per revision instead of at every search.
//
// The files stand for the index as of a content version: while the version stays, the
// list is the index's and a search reads no row at all. At another version the list is
// read again from the document rows, and a file keeps what was read of it only when its
// revision is the same. What the list and the kept texts take stays within a budget of
// memory, the list allowing; a file beyond it keeps nothing and is read at each search, as
// without a cache, and a text is never read for the cache only to be thrown away.
//
// Not thread-safe: the connection's own mutex serialises its statements and whatever else
// reaches its cache.
class MessageHeaderCache {
public:
    struct Correspondents {
        // The From value, then the To and Cc values, each folded, one after another.
        QByteArray values;
        // Where the sender's value ends in `values`; −1 when the header has no From.
        qint32 senderEnd = -1;
        // Where each recipient value ends, in order.
        QVarLengthArray<qint32, 2> recipientEnds;

        bool senderHolds(QByteArrayView foldedTerm) const;
        bool aRecipientHolds(QByteArrayView foldedTerm) const;
        // What keeping them takes from the budget beyond their file's place in the list: the
        // blocks they hold on the heap, as the C library's allocator hands them out.
        qsizetype cost() const;
    };
    struct File {
        qint64 id = 0;
        // None for a row whose revision is no number: it is read at each new version.
        std::optional<double> revision;
        // None beyond the budget: they are read when asked for.
        std::optional<Correspondents> correspondents;
    };

    // About 32 MB: the list and the correspondents of some 150,000 message files, at some
    // 220 bytes each.
    static constexpr qsizetype defaultBudget = 32 * 1024 * 1024;
    // What each file takes in the list, whether or not it keeps its correspondents.
    static constexpr qsizetype fileCost = qsizetype(sizeof(File));

    explicit MessageHeaderCache(qsizetype budget = defaultBudget);

    // The files as of the content version, ascending by id, when they were last brought to
    // that version; none otherwise, and for an index without versions.
    const std::vector<File> *filesAt(std::optional<qint64> version) const;

    // Brings the files to those of a content version, added in ascending order of ids. The
    // files stay as they were until it finishes.
    class Refresh {
    public:
        explicit Refresh(MessageHeaderCache &cache);
        Refresh(const Refresh &) = delete;
        Refresh &operator=(const Refresh &) = delete;

        // The file at its revision: with the correspondents known for that revision, else
        // with those `read` gives, each kept when they fit the budget. Gives the file's
        // correspondents, kept or not, valid until the next add, for the search to compare
        // as it goes; none once the budget is spent, when `read` is not called and the search
        // reads the text itself. So no text is read twice in one refresh.
        const Correspondents *add(qint64 id, std::optional<double> revision,
                                  const std::function<Correspondents()> &read);
        // Makes the files added those of the version, and gives them.
        const std::vector<File> &finish(std::optional<qint64> version);

    private:
        bool fits(qsizetype cost) const;

        MessageHeaderCache &m_cache;
        std::vector<File> m_files;
        std::size_t m_next = 0;
        // What the files added take, their places in the list and their kept texts.
        qsizetype m_cost = 0;
        // Once a text read did not fit, no more are read for the cache.
        bool m_full = false;
        // The correspondents read last that were not kept, while the caller compares them.
        std::optional<Correspondents> m_unkept;
    };

    // Whether no files were read yet: neither refreshed nor taken.
    bool isNew() const { return m_new; }
    // Takes files read elsewhere, ascending by id, as known files of no version: a refresh
    // then keeps what was read of each at its revision. All of them, whatever the budget:
    // the search that read them compares them at once, and its refresh keeps what fits. Only
    // while new.
    void take(std::vector<File> files);

    qsizetype cost() const { return m_cost; }

private:
    qsizetype m_budget;
    std::vector<File> m_files;
    std::optional<qint64> m_version;
    qsizetype m_cost = 0;
    bool m_new = true;
};
