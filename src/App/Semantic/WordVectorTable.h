#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The built-in embedding's word vectors (WordVectorFormat.h), mapped read-only into memory
// so that only the pages a search touches are ever read, and shared by every thread. Open
// only through open(), which checks that the file is whole.
class WordVectorTable {
public:
    // The resource beside the running executable; in a development build also the one in
    // the build folder, for programs elsewhere in the build tree. Empty when there is none.
    static QString resourcePath();

    // The dimension of the resource at path, from its header alone; none when the file is
    // missing or is no resource of this format.
    static std::optional<std::uint32_t> dimensionOf(const QString &path);

    // Maps the resource; nothing when it is missing, damaged or cannot be mapped.
    static std::shared_ptr<const WordVectorTable> open(const QString &path);

    ~WordVectorTable();
    WordVectorTable(const WordVectorTable &) = delete;
    WordVectorTable &operator=(const WordVectorTable &) = delete;

    std::uint32_t dimension() const { return m_dimension; }
    std::uint32_t wordCount() const { return m_wordCount; }

    // The index of a lower-case word given as UTF-8, or none when the table lacks it.
    std::optional<std::uint32_t> find(std::string_view word) const;
    std::string_view word(std::uint32_t index) const;
    std::span<const float> vector(std::uint32_t index) const;
    float weight(std::uint32_t index) const;
    // The unit vector that SIF removes from every sentence vector.
    std::span<const float> commonComponent() const;

private:
    WordVectorTable(const unsigned char *bytes, std::size_t size);

    const unsigned char *m_bytes;
    std::size_t m_size;
    std::uint32_t m_wordCount = 0;
    std::uint32_t m_dimension = 0;
    const float *m_component = nullptr;
    const float *m_vectors = nullptr;
    const float *m_weights = nullptr;
    const std::uint32_t *m_offsets = nullptr;
    const char *m_pool = nullptr;
};
