/*
 * Provides the helpers the document-converter tests need. They can write a fake soffice script,
 * poll for a condition, probe whether the converter's namespace sandbox can run, and tell whether
 * a process is still alive. LoopbackTrap counts any network connection the converter makes. A
 * background thread accepts and closes connections, and connections() adds any still queued so a
 * check right after the fact is not missed. The .docx builders zip a minimal OOXML package, either
 * with plain text or with one picture linked from outside the file.
 */
#include "ConverterTestSupport.h"

#include "App/Preview/ConverterSandbox.h"
#include "Extractors/ZipTestArchive.h"
#include "Support/CommandRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>
#include <stdexcept>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The script's prelude parses the arguments. "${2%%:*}" keeps what comes before any colon, so
// "pdf:some_filter" gives FORMAT "pdf". Unknown dashed options are skipped, and the last other
// argument becomes INPUT. BASE drops the folder and only the last extension, so "/t/a.b.docx"
// gives OUT "OUTDIR/a.b.pdf". The body runs after that, and the file is made executable by its
// owner alone.
QString writeFakeSoffice(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the fake converter");
    file.write("#!/bin/sh\n"
               "FORMAT=; OUTDIR=; INPUT=\n"
               "while [ $# -gt 0 ]; do\n"
               "  case \"$1\" in\n"
               "    --convert-to) FORMAT=\"${2%%:*}\"; shift ;;\n"
               "    --outdir) OUTDIR=\"$2\"; shift ;;\n"
               "    -*) ;;\n"
               "    *) INPUT=\"$1\" ;;\n"
               "  esac\n"
               "  shift\n"
               "done\n"
               "BASE=$(basename \"$INPUT\"); BASE=\"${BASE%.*}\"\n"
               "OUT=\"$OUTDIR/$BASE.$FORMAT\"\n");
    file.write(body);
    file.write("\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The condition is tested before any sleep, so one that already holds returns at once. The minute
// is measured after each failed test, so a slow condition is still tested at least once.
bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60'000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Runs the sandbox's own command prefix around "true". Any exception, whether the launch failed or
// the command reported an error, counts as namespaces being unavailable. The prefix is expected to
// be non-empty, since first() is taken from it.
bool namespacesAllowed()
{
    try {
        const QStringList prefix = ConverterSandbox::standardPrefix();
        CommandRunner().run(prefix.first(), prefix.mid(1) << QStringLiteral("true"), 60);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Linux only. The state letter sits two characters after the last ')' in /proc/<pid>/stat.
// Searching from the end matters because the process name in parentheses may itself contain ')' or
// spaces. A missing file means the process is gone.
bool isAlive(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// Binding to port 0 on the zeroed address lets the kernel choose a free port, which getsockname
// then reads back. Any failing step throws. The accept thread starts only after m_port is known,
// and gives up by itself after two minutes.
LoopbackTrap::LoopbackTrap()
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_descriptor < 0 || ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_descriptor, 64) != 0
        || ::getsockname(m_descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot open the loopback trap");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!m_stop && std::chrono::steady_clock::now() < end)
            acceptPending();
    });
}

// Setting m_stop before join lets the thread notice within one 50 ms poll. The socket is closed
// only after the join, so the thread never polls a closed descriptor.
LoopbackTrap::~LoopbackTrap()
{
    m_stop = true;
    m_thread.join();
    ::close(m_descriptor);
}

// Waits at most 50 ms so the loop can check m_stop again. Each accepted connection is counted and
// closed at once, without reading anything from it.
void LoopbackTrap::acceptPending()
{
    pollfd fd{m_descriptor, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0)
        return;
    const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        ++m_count;
        ::close(connection);
    }
}

QString LoopbackTrap::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

// poll only says whether the queue is non-empty, so at most one waiting connection is added
// however many are queued.
int LoopbackTrap::connections()
{
    // A connection the kernel completed but the thread has not taken yet still counts.
    pollfd fd{m_descriptor, POLLIN, 0};
    const int pending = ::poll(&fd, 1, 0) > 0 ? 1 : 0;
    return m_count + pending;
}

namespace {

// Every package has the content-types part, the root relationships pointing at word/document.xml,
// and the document. The document's own relationships part is added only when non-empty, since
// plain text needs none.
QByteArray packageParts(const QByteArray &document, const QByteArray &documentRelationships)
{
    using namespace ZipTestArchive;
    const QByteArray types
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "</Types>";
    const QByteArray rootRelationships
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>";
    std::vector<Entry> entries{stored("[Content_Types].xml", types), stored("_rels/.rels", rootRelationships),
                               stored("word/document.xml", document)};
    if (!documentRelationships.isEmpty())
        entries.push_back(stored("word/_rels/document.xml.rels", documentRelationships));
    return build(entries);
}

// Declares every namespace prefix either builder uses and leaves the body open, so each caller
// must append its paragraphs and the closing tags.
const QByteArray documentStart
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";

}

// HTML-escaping the text keeps characters such as '<' and '&' from breaking the XML.
QByteArray docxWithText(const QString &text)
{
    return packageParts(documentStart + "<w:p><w:r><w:t>" + text.toHtmlEscaped().toUtf8()
                            + "</w:t></w:r></w:p></w:body></w:document>",
                        QByteArray());
}

// The relationship id rId5 here is the one the picture's blip links to. The URL goes into the
// Target attribute as UTF-8 as it stands, without escaping.
QByteArray docxWithExternalImage(const QString &imageURL)
{
    const QByteArray relationships
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
          "Target=\""
        + imageURL.toUtf8() + "\" TargetMode=\"External\"/></Relationships>";
    // The picture uses r:link rather than r:embed, so rendering it means fetching the external
    // target instead of reading an image from the package.
    const QByteArray document = documentStart
        + "<w:p><w:r><w:t>Linked picture</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline>"
          "<wp:extent cx=\"952500\" cy=\"952500\"/><wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic>"
          "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
          "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"remote.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
          "<pic:blipFill><a:blip r:link=\"rId5\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
          "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm>"
          "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
          "</wp:inline></w:drawing></w:r></w:p></w:body></w:document>";
    return packageParts(document, relationships);
}
