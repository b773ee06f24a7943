#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

    Kind kind() const { return m_kind; }
    // The location's path for `root`, none for every other case.
    std::optional<QString> rootPath() const;

    // Lower-case file types that narrow a search: a type group's own list, empty for `all`
    // and for a location (which narrows by its path instead).
    QStringList allowedFileTypes() const;

    friend bool operator==(const SidebarFilter &, const SidebarFilter &) = default;

private:
    Kind m_kind = Kind::all;
    QString m_rootPath;
};
