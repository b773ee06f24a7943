#include "Extractors/PopplerPDFDocument.h"

#include "Extractors/PopplerPDFPage.h"

#include <QFile>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <mutex>

namespace {

// Poppler reads a file a few hundred bytes at a time and comes back to the same objects
// again and again: tens of thousands of reads for a document of a few hundred kilobytes.
// A file up to this size is read once, whole, and parsed from memory; a larger one (a long
// scan, say) is read from disk as it goes, so that the worker's memory stays bounded.
constexpr qint64 inMemorySizeLimit = 32 * 1024 * 1024;

void ignorePopplerMessage(const std::string &, void *)
{
}

}

std::unique_ptr<PopplerPDFDocument> PopplerPDFDocument::open(const QString &path)
{
    // Poppler reports every repair of a damaged file on standard error; the worker's
    // standard error is for its own failures.
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); });
    QByteArray contents;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= inMemorySizeLimit) {
        // A file that grew meanwhile is read from disk after all.
        contents = file.read(inMemorySizeLimit + 1);
        if (contents.size() > inMemorySizeLimit)
            contents.clear();
    }
    file.close();
    std::unique_ptr<poppler::document> document(
        contents.isEmpty() ? poppler::document::load_from_file(QFile::encodeName(path).toStdString())
                           : poppler::document::load_from_raw_data(contents.constData(), int(contents.size())));
    if (!document)
        return nullptr;
    return std::unique_ptr<PopplerPDFDocument>(new PopplerPDFDocument(std::move(contents), std::move(document)));
}

PopplerPDFDocument::PopplerPDFDocument(QByteArray contents, std::unique_ptr<poppler::document> document)
    : m_contents(std::move(contents))
    , m_document(std::move(document))
{
}

PopplerPDFDocument::~PopplerPDFDocument() = default;

bool PopplerPDFDocument::isLocked() const
{
    return m_document->is_locked();
}

int PopplerPDFDocument::pageCount() const
{
    return m_document->pages();
}

std::unique_ptr<PDFPage> PopplerPDFDocument::page(int index) const
{
    std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return nullptr;
    return std::make_unique<PopplerPDFPage>(std::move(page), index);
}
