#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct IndexRoot;
struct SearchResult;

// The sidebar's choice of the slice of results shown: everything, e-mail, one family of
// file types, or what lies under one indexed location.
class SidebarFilter {
public:
    enum class Kind {
        root,
        all,
        email,
        pdf,
        word,
        wordPerfect,
        plainText,
        sourceCode,
        spreadsheet,
        presentation,
        rtfHtml,
    };

    // A plain case; `root` needs a path, so it gives `all`.
    constexpr SidebarFilter(Kind kind = Kind::all)
        : m_kind(kind == Kind::root ? Kind::all : kind)
    {
    }
    // The documents under one indexed location, its path exactly as stored.
    static SidebarFilter root(QString path);

    // The ten plain cases in the sidebar's order, `all` first; never a location.
    static QList<SidebarFilter> allCases();

    Kind kind() const { return m_kind; }
    // The location's path for `root`, none for every other case.
    std::optional<QString> rootPath() const;

    // Identifies the sidebar row: the case's name, or a location's path.
    QString id() const;
    // The sidebar row's text; a location's last path component.
    QString title() const;
    // The title of the result panel.
    QString panelTitle() const;
    // The row's icon by its symbol name.
    QString systemImage() const;

    // Lower-case file types that narrow a search: a type group's own list, empty for `all`
    // and for a location (which narrows by its path instead).
    QStringList allowedFileTypes() const;

    // Whether the row belongs to the slice. A mail message belongs to `all` and `email`
    // only, wherever its path points.
    bool matches(const SearchResult &result) const;

    // The count the sidebar row shows, from matching files per upper-case file type and
    // matching mail messages. Keys are looked up in upper case only; a location counts 0.
    qint64 facetCount(const QHash<QString, qint64> &fileTypeCounts, qint64 emailCount) const;

    // The filter once the indexed locations are `roots`: a location that is no longer
    // among them narrows to nothing that exists, so the filter returns to `all`.
    SidebarFilter reconciled(const QList<IndexRoot> &roots) const;

    // The last component of a path read as a file path: a trailing slash is ignored, and
    // the path "/" gives "/".
    static QString lastPathComponent(const QString &path);

    friend bool operator==(const SidebarFilter &, const SidebarFilter &) = default;

private:
    Kind m_kind = Kind::all;
    QString m_rootPath;
};

// A plain case hashes as its place among the plain cases, a location as 10 and its path.
size_t qHash(const SidebarFilter &filter, size_t seed = 0) noexcept;
