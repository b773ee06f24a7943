#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A scratch folder removed when the test ends, with helpers for writing fixtures.
class TemporaryFolder {
public:
    TemporaryFolder();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes the bytes to name (creating parent folders) and returns the full path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};
