/*
 * Packs float vectors into byte blobs and back, four little-endian bytes per component, and judges
 * whether a vector can be used for ranking. std::bit_cast moves each float's bit pattern
 * unchanged, so blob followed by vector gives back the same bits.
 */
#include "Model/EmbeddingVectorCodec.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The blob layout depends on floats being 4-byte IEEE-754 values; a build where that fails stops
// here instead of writing blobs in another layout.
static_assert(sizeof(float) == sizeof(std::uint32_t) && std::numeric_limits<float>::is_iec559,
              "the stored vector layout is IEEE-754 single precision");

namespace EmbeddingVectorCodec {

bool isValid(const std::vector<float> &vector)
{
    if (vector.empty())
        return false;
    // A NaN or an infinity poisons every sum it enters, however large the other components.
    if (!std::all_of(vector.cbegin(), vector.cend(), [](float component) { return std::isfinite(component); }))
        return false;
    // The comparison is strict: a vector whose largest magnitude is exactly 1e-7f is rejected.
    constexpr float smallestMagnitude = 1e-7f;
    return std::any_of(vector.cbegin(), vector.cend(),
                       [](float component) { return std::fabs(component) > smallestMagnitude; });
}

QByteArray blob(const std::vector<float> &vector)
{
    // The loop writes every byte, so the buffer is not zeroed first; a vector of 3 floats gives 12
    // bytes.
    QByteArray bytes(qsizetype(vector.size() * sizeof(float)), Qt::Uninitialized);
    char *out = bytes.data();
    for (const float component : vector) {
        qToLittleEndian(std::bit_cast<std::uint32_t>(component), out);
        out += sizeof(float);
    }
    return bytes;
}

std::vector<float> vector(QByteArrayView blob)
{
    // Integer division drops any tail: a 10-byte blob gives 2 components, and fewer than 4 bytes
    // give an empty vector.
    std::vector<float> components(size_t(blob.size()) / sizeof(float));
    const char *in = blob.data();
    for (float &component : components) {
        component = std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(in));
        in += sizeof(float);
    }
    return components;
}

}
