#include "Extractors/PDFDocument.h"

#include "Extractors/PDFPage.h"
#include "Extractors/PDFPageDictionaries.h"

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

std::unique_ptr<PDFDocument> PDFDocument::open(const QString &path)
{
    // Poppler reports every repair of a damaged file on standard error; the worker's
    // standard error is for its own failures.
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); });
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return nullptr;
    return std::unique_ptr<PDFDocument>(new PDFDocument(path, std::move(document)));
}

PDFDocument::PDFDocument(QString path, std::unique_ptr<poppler::document> document)
    : m_path(std::move(path))
    , m_document(std::move(document))
{
}

PDFDocument::~PDFDocument() = default;

bool PDFDocument::isLocked() const
{
    return m_document->is_locked();
}

int PDFDocument::pageCount() const
{
    return m_document->pages();
}

std::unique_ptr<PDFPage> PDFDocument::page(int index) const
{
    std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return nullptr;
    return std::make_unique<PDFPage>(std::move(page), index, *this);
}

PDFPageDictionaries *PDFDocument::dictionaries() const
{
    // libqpdf reads the file a second time, so only documents whose pages ask for their
    // dictionaries pay for it, once.
    if (!m_dictionariesOpened) {
        m_dictionariesOpened = true;
        m_dictionaries = PDFPageDictionaries::open(m_path);
    }
    return m_dictionaries.get();
}
