#pragma once

#include "Model/MaroviError.h"

// A preview cache's own failure: the converter ran past its time-out (code 2), or ended
// without leaving an acceptable page (code 1). domain names the cache it came from.
class PreviewCacheError : public MaroviError {
public:
    enum Code { missingPreview = 1, timedOut = 2 };

    PreviewCacheError(QString domain, Code code, QString description);

    const QString &domain() const noexcept { return m_domain; }
    Code code() const noexcept { return m_code; }

private:
    QString m_domain;
    Code m_code;
};
