#include "Extractors/PopplerPDFDocument.h"

#include "Extractors/PopplerPDFPage.h"

#include <QFile>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <mutex>

namespace {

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
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return nullptr;
    return std::unique_ptr<PopplerPDFDocument>(new PopplerPDFDocument(std::move(document)));
}

PopplerPDFDocument::PopplerPDFDocument(std::unique_ptr<poppler::document> document)
    : m_document(std::move(document))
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
