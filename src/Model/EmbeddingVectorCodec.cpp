#include "Model/EmbeddingVectorCodec.h"

#include <QtEndian>

#include <bit>
#include <cstdint>
#include <limits>

static_assert(sizeof(float) == sizeof(std::uint32_t) && std::numeric_limits<float>::is_iec559,
              "the stored vector layout is IEEE-754 single precision");

namespace EmbeddingVectorCodec {

QByteArray blob(const std::vector<float> &vector)
{
    QByteArray bytes(qsizetype(vector.size() * sizeof(float)), Qt::Uninitialized);
    char *out = bytes.data();
    for (const float component : vector) {
        qToLittleEndian(std::bit_cast<std::uint32_t>(component), out);
        out += sizeof(float);
    }
    return bytes;
}

std::optional<std::vector<float>> vector(QByteArrayView blob)
{
    if (blob.size() % qsizetype(sizeof(float)) != 0)
        return std::nullopt;
    std::vector<float> components(size_t(blob.size()) / sizeof(float));
    const char *in = blob.data();
    for (float &component : components) {
        component = std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(in));
        in += sizeof(float);
    }
    return components;
}

}
