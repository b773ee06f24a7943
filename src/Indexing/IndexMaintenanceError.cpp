/*
 * Builds maintenance refusals through two factories, each pairing one Kind with the sentence shown
 * to the person, which is handed on to MaroviError.
 */
#include "Indexing/IndexMaintenanceError.h"

IndexMaintenanceError::IndexMaintenanceError(Kind kind, QString sentence)
    : MaroviError(std::move(sentence))
    , m_kind(kind)
{
}

IndexMaintenanceError IndexMaintenanceError::busy(QString sentence)
{
    return IndexMaintenanceError(Kind::busy, std::move(sentence));
}

IndexMaintenanceError IndexMaintenanceError::invalidLocation(QString sentence)
{
    return IndexMaintenanceError(Kind::invalidLocation, std::move(sentence));
}
