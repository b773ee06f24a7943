/*
 * Keeps a UTF-8 copy of the message so what() has lasting storage.
 */
#include "Model/MaroviError.h"

MaroviError::MaroviError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

QString errorDescription(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
