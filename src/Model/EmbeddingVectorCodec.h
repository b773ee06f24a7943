#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// The stored form of an embedding vector: each component's IEEE-754 single-precision
// pattern in little-endian order, one after the other, with no header or length.
namespace EmbeddingVectorCodec {

// Whether a vector can stand for a text when ranking: not empty, every component finite,
// and at least one component farther from zero than 1e-7. A vector of zeros (or of dust
// near zero) has no direction, so every cosine against it would be meaningless.
bool isValid(const std::vector<float> &vector);

QByteArray blob(const std::vector<float> &vector);

// The vector of a stored blob: one component per whole group of 4 bytes. The 1 to 3
// bytes a damaged row may have left over belong to no component and are ignored, so
// such a row still yields the components it does hold.
std::vector<float> vector(QByteArrayView blob);

}
