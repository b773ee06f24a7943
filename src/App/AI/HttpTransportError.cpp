#include "App/AI/HttpTransportError.h"

namespace {

// libcurl describes failures without a final full stop; the error is shown as a sentence.
QString sentence(const QString &description)
{
    if (description.endsWith(QLatin1Char('.')))
        return description;
    return description + QLatin1Char('.');
}

}

HttpTransportError::HttpTransportError(Kind kind, const QString &description)
    : MaroviError(sentence(description))
    , m_kind(kind)
{
}
