#pragma once

#include "Model/MaroviError.h"

// Why the in-process ZIP reader refused an archive. Damage that only affects single
// entries is not an error: those entries are left out of the result instead.
class ZIPError : public MaroviError {
public:
    enum class Kind {
        invalidArchive,
        zip64Unsupported,
        declaredSizeTooLarge,
    };

    static ZIPError invalidArchive();
    static ZIPError zip64Unsupported();
    static ZIPError declaredSizeTooLarge();

    Kind kind() const noexcept { return m_kind; }

private:
    ZIPError(Kind kind, QString message);

    Kind m_kind;
};
