#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// A stand-in for soffice: a shell script that reads the arguments LibreOffice is given
// (--convert-to, --outdir and the document) and runs body with OUTDIR, INPUT and OUT (the
// file LibreOffice would write: OUTDIR/<document's base name>.<html or pdf>) set.
QString writeFakeSoffice(const QString &folder, const QString &name, const QByteArray &body);

// Waits for condition, looking every 20 ms, for up to a minute; false if it never held.
bool waitUntil(const std::function<bool()> &condition);

// Whether this kernel lets an unprivileged process have user and network namespaces
// (`unshare -rn true`); some containers forbid them, and there the converter never runs.
bool namespacesAllowed();

// True while the process exists and is not a zombie.
bool isAlive(qint64 pid);

// A listener on 127.0.0.1 at a free port that accepts and counts every connection and
// closes it at once, until it goes (or for two minutes at most).
class LoopbackTrap {
public:
    LoopbackTrap();
    ~LoopbackTrap();
    LoopbackTrap(const LoopbackTrap &) = delete;
    LoopbackTrap &operator=(const LoopbackTrap &) = delete;

    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    // Connections accepted so far, and those waiting to be.
    int connections();

private:
    void acceptPending();

    int m_descriptor = -1;
    quint16 m_port = 0;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A .docx whose only picture is an image relationship with TargetMode="External" pointing
// at imageURL.
QByteArray docxWithExternalImage(const QString &imageURL);
// A small .docx with the paragraph text.
QByteArray docxWithText(const QString &text);
