#include "Extractors/FileNameOrder.h"

#include <QLocale>

#include <unicode/ucol.h>

FileNameOrder::FileNameOrder()
{
    // The C locale's name is not one ICU knows, so it falls back to the root rules.
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_open(QLocale().name().toUtf8().constData(), &status));
    if (U_FAILURE(status) || !m_collator) {
        m_collator.reset();
        return;
    }
    // Secondary strength tells accents apart but not case.
    ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(m_collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

FileNameOrder::~FileNameOrder() = default;

void FileNameOrder::CollatorDeleter::operator()(UCollator *collator) const
{
    ucol_close(collator);
}

int FileNameOrder::compare(QStringView left, QStringView right) const
{
    // Without collation data the plain case-insensitive order is the closest stand-in.
    const int collated = m_collator
        ? ucol_strcoll(m_collator.get(), reinterpret_cast<const UChar *>(left.utf16()), int32_t(left.size()),
                       reinterpret_cast<const UChar *>(right.utf16()), int32_t(right.size()))
        : left.compare(right, Qt::CaseInsensitive);
    // Names that differ only in case or in leading zeros collate alike; ordered by their
    // code units they keep one order, where callers would otherwise inherit the arbitrary
    // order of a hash.
    return collated != 0 ? collated : left.compare(right);
}
