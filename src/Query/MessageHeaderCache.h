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
// revision is the same. The files' texts stay within a budget of bytes; a file beyond it
// keeps nothing and is read at each search.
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
        // What keeping them takes from the budget.
        qsizetype cost() const;
    };
    struct File {
        qint64 id = 0;
        // None for a row whose revision is no number: it is read at each new version.
        std::optional<double> revision;
        // None beyond the budget: they are read when asked for.
        std::optional<Correspondents> correspondents;
    };

    // About 32 MB of texts: the correspondents of some 150,000 message files.
    static constexpr qsizetype defaultBudget = 32 * 1024 * 1024;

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

        // The file at its revision: with the correspondents kept for that revision, else
        // with those `read` gives, when they fit the budget.
        void add(qint64 id, std::optional<double> revision, const std::function<Correspondents()> &read);
        // Makes the files added those of the version, and gives them.
        const std::vector<File> &finish(std::optional<qint64> version);

    private:
        MessageHeaderCache &m_cache;
        std::vector<File> m_files;
        std::size_t m_next = 0;
        qsizetype m_cost = 0;
    };

    // Whether no files were read yet: neither refreshed nor taken.
    bool isNew() const { return m_new; }
    // Takes files read elsewhere, ascending by id, as known files of no version: a refresh
    // then keeps what was read of each at its revision. Only while new.
    void take(std::vector<File> files);

    qsizetype cost() const { return m_cost; }

private:
    qsizetype m_budget;
    std::vector<File> m_files;
    std::optional<qint64> m_version;
    qsizetype m_cost = 0;
    bool m_new = true;
};
