#pragma once

#include "Model/MaroviError.h"

// Why a maintenance operation of the index coordinator did not run; nothing was changed.
// Both cases carry the sentence shown to the person.
class IndexMaintenanceError : public MaroviError {
public:
    enum class Kind {
        // The operation cannot start now.
        busy,
        // The location given for an indexed folder is not acceptable.
        invalidLocation,
    };

    static IndexMaintenanceError busy(QString sentence);
    static IndexMaintenanceError invalidLocation(QString sentence);

    Kind kind() const noexcept { return m_kind; }

private:
    IndexMaintenanceError(Kind kind, QString sentence);

    Kind m_kind;
};
