/*
 * Reads one extended attribute with getxattr, asking its size first and then reading into a buffer
 * of that size.
 */
#include "App/Preview/FileExtendedAttribute.h"

#include <QFile>

#include <sys/xattr.h>

#include <cerrno>

namespace FileExtendedAttribute {

std::optional<QByteArray> read(const QString &path, const char *name)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    // The attribute may change size between asking and reading; a few rounds settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(encodedPath.constData(), name, nullptr, 0);
        // Any failed size query, such as a missing attribute or a file system without attributes,
        // gives nothing.
        if (size < 0)
            return std::nullopt;
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t read = ::getxattr(encodedPath.constData(), name, value.data(), size_t(value.size()));
        if (read >= 0) {
            // The value may have shrunk, so it is cut to the bytes actually read.
            value.truncate(qsizetype(read));
            return value;
        }
        // ERANGE means the value grew past the buffer, so the next round asks the size again;
        // after four rounds the read gives nothing.
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

}
