/*
 * Makes a uniquely named scratch folder under the temp path and writes fixtures into it, throwing
 * instead of going on without them.
 */
#include "TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TemporaryFolder::TemporaryFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/marovi-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TemporaryFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString full = filePath(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A failed open or a short write both throw.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test fixture");
    return full;
}
