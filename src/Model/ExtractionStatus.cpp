/*
 * Maps each ExtractionStatus to its stored text and back. Both directions use the same four
 * identifiers, so a stored text reads back as the enumerator that wrote it.
 */
#include "Model/ExtractionStatus.h"

QString toString(ExtractionStatus status)
{
    switch (status) {
    case ExtractionStatus::indexed:
        return QStringLiteral("indexed");
    case ExtractionStatus::skipped:
        return QStringLiteral("skipped");
    case ExtractionStatus::failed:
        return QStringLiteral("failed");
    case ExtractionStatus::ignored:
        return QStringLiteral("ignored");
    }
    // Reached only with a value outside the four enumerators, such as one cast from a bad integer;
    // the empty return gives every path a value.
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<ExtractionStatus> fromString<ExtractionStatus>(QStringView text)
{
    if (text == u"indexed")
        return ExtractionStatus::indexed;
    if (text == u"skipped")
        return ExtractionStatus::skipped;
    if (text == u"failed")
        return ExtractionStatus::failed;
    if (text == u"ignored")
        return ExtractionStatus::ignored;
    // Any other text gives nothing, including a differently cased "Indexed".
    return std::nullopt;
}
