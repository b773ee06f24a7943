#pragma once

#include <cstdint>

// The built-in embedding's word-vector resource, written at build time by the converter
// (WordVectorConverterMain.cpp) and read by WordVectorTable. Little-endian throughout;
// every section starts at a multiple of 4 bytes, so a mapped file is read in place:
//
//   header            magic, word count, dimension, byte size of the word pool
//   common component  dimension float32: the direction SIF removes from every sentence
//   vectors           word count × dimension float32, in word order
//   weights           word count float32: each word's SIF weight
//   word offsets      word count + 1 uint32 into the pool; word i is [offset i, offset i+1)
//   word pool         the words' lower-case UTF-8 bytes, sorted bytewise for binary search
namespace WordVectorFormat {

inline constexpr char magic[8] = {'M', 'R', 'V', 'W', 'V', 'E', 'C', '1'};

struct Header {
    char magic[8];
    std::uint32_t wordCount;
    std::uint32_t dimension;
    std::uint32_t poolSize;
    std::uint32_t reserved[3];
};
static_assert(sizeof(Header) == 32);

// The file the build writes beside the executables.
inline constexpr const char *fileName = "VeltoraWordVectors.bin";

}
