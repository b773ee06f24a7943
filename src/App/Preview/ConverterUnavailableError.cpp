/*
 * Provides the two named constructors of ConverterUnavailableError, each pairing a Kind with its
 * fixed console sentence. The private constructor hands the message to MaroviError and keeps the
 * kind so that callers can tell the two cases apart.
 */
#include "App/Preview/ConverterUnavailableError.h"

ConverterUnavailableError ConverterUnavailableError::sandboxUnavailable()
{
    return ConverterUnavailableError(
        Kind::sandboxUnavailable,
        QStringLiteral("LibreOffice cannot be shut off from the network on this computer (unshare -rn failed), so "
                       "no document is converted."));
}

ConverterUnavailableError ConverterUnavailableError::converterMissing()
{
    return ConverterUnavailableError(Kind::converterMissing,
                                     QStringLiteral("LibreOffice is not installed, so no document is converted."));
}

ConverterUnavailableError::ConverterUnavailableError(Kind kind, QString message)
    : MaroviError(std::move(message))
    , m_kind(kind)
{
}
