/*
 * Fills a buffer of the given length from a fixed-seed Mersenne Twister, one truncated output per
 * byte, then writes it at the offset without truncating the rest of the file.
 */
#include "FileDamage.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

void overwriteWithGarbage(const QString &path, qint64 offset, qint64 length)
{
    std::mt19937 noise(20261212);
    QByteArray garbage(length, Qt::Uninitialized);
    for (char &byte : garbage)
        byte = static_cast<char>(noise());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(garbage), length);
}
