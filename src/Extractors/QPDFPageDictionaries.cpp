#include "Extractors/QPDFPageDictionaries.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>

std::unique_ptr<QPDFPageDictionaries> QPDFPageDictionaries::open(const QString &path)
{
    auto pdf = std::make_unique<QPDF>();
    // Damaged files are the norm among a person's PDFs: libqpdf repairs what it can, and
    // its warnings would only clutter the worker's standard error.
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(QFile::encodeName(path).constData());
    } catch (const std::exception &) {
        return nullptr;
    }
    return std::unique_ptr<QPDFPageDictionaries>(new QPDFPageDictionaries(std::move(pdf)));
}

QPDFPageDictionaries::QPDFPageDictionaries(std::unique_ptr<QPDF> pdf)
    : m_pdf(std::move(pdf))
{
}

QPDFPageDictionaries::~QPDFPageDictionaries() = default;

int QPDFPageDictionaries::externalObjectCount(int pageIndex) const
{
    // Objects load lazily, so a broken object can surface here rather than at opening.
    try {
        const std::vector<QPDFObjectHandle> &pages = m_pdf->getAllPages();
        if (pageIndex < 0 || std::size_t(pageIndex) >= pages.size())
            return 0;
        QPDFObjectHandle page = pages[std::size_t(pageIndex)];
        if (!page.isDictionary())
            return 0;
        // getKey reads the page's own entry: resources inherited from the page tree are
        // deliberately not looked for.
        QPDFObjectHandle resources = page.getKey("/Resources");
        if (!resources.isDictionary())
            return 0;
        QPDFObjectHandle externalObjects = resources.getKey("/XObject");
        if (!externalObjects.isDictionary())
            return 0;
        return int(externalObjects.getKeys().size());
    } catch (const std::exception &) {
        return 0;
    }
}
