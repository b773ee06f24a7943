#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// The stored form of an embedding vector: each component's IEEE-754 single-precision
// pattern in little-endian order, one after the other, with no header or length.
namespace EmbeddingVectorCodec {

QByteArray blob(const std::vector<float> &vector);

// The vector of a stored blob; nothing when its size is not a whole number of
// components, which only a damaged row can have.
std::optional<std::vector<float>> vector(QByteArrayView blob);

}
