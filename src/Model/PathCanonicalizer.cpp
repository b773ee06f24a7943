/*
 * Gives paths one spelling: standardized rewrites a path lexically, and canonicalize passes the
 * result to realpath, walking up to the nearest existing ancestor when the item is missing and
 * appending the missing tail; contains compares such paths by whole components.
 */
#include "Model/PathCanonicalizer.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const QChar separator = u'/';

// realpath(3) answers for existing items only; any failure (missing, not a folder,
// permission, loop) counts as no answer and the caller walks up one level.
std::optional<QString> fileSystemPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// Adds a separator only when the text so far lacks one, so joining onto "/" gives "/a" rather than
// "//a".
QString joined(const QString &parent, const QStringList &components)
{
    QString result = parent;
    for (const QString &component : components) {
        if (!result.endsWith(separator))
            result += separator;
        result += component;
    }
    return result;
}

}

namespace PathCanonicalizer {

QString standardized(QStringView path)
{
    // For example, "a/./b/../c" with current folder "/home" becomes "/home/c".
    const QString absolute = path.startsWith(separator) ? path.toString()
                                                        : QDir::currentPath() + separator + path.toString();
    QStringList components;
    for (QStringView component : QStringView(absolute).split(separator, Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        if (component == u"..") {
            // At the root there is nothing to remove, so "/.." stays "/".
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(component.toString());
    }
    return joined(QString(separator), components);
}

QString canonicalize(QStringView path)
{
    QString current = standardized(path);
    if (std::optional<QString> known = fileSystemPath(current))
        return *known;

    // For "/a/b/c" where only "/a" exists, the loop collects "c" then "b" in front and returns
    // resolved "/a" followed by "/b/c".
    QStringList missing;
    while (current != separator) {
        const qsizetype cut = current.lastIndexOf(separator);
        missing.prepend(current.mid(cut + 1));
        current = cut == 0 ? QString(separator) : current.left(cut);
        if (std::optional<QString> known = fileSystemPath(current))
            return joined(*known, missing);
    }
    // Reached only when even "/" could not be resolved.
    return joined(QString(separator), missing);
}

bool contains(QStringView path, QStringView root)
{
    if (root == u"/")
        return path.startsWith(separator);
    if (path == root)
        return true;
    if (root.endsWith(separator))
        return path.startsWith(root);
    // The character after root must be a separator: "/x/foobar" is not under "/x/foo".
    return path.size() > root.size() && path.startsWith(root) && path[root.size()] == separator;
}

}
