/*
 * Maps the built-in embedding's word-vector resource read-only and serves words, vectors, SIF
 * weights and the common component straight from the mapped bytes. open() maps the whole file. The
 * private constructor checks the header against the file's size and checks the word offsets, and
 * only then sets the section pointers. A table whose checks failed keeps a word count of zero, and
 * open() discards it. find() binary-searches the sorted word pool; the other accessors index into
 * the sections by a word index that must be below wordCount().
 */
#include "App/Semantic/WordVectorTable.h"

#include "App/Semantic/WordVectorFormat.h"
#include "Model/AppPaths.h"
#include "Support/FileDescriptor.h"
#include "Support/RunningExecutable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

// Floats and offsets are used straight from the file's bytes, so a big-endian host would read them
// wrong.
static_assert(std::endian::native == std::endian::little, "the resource is read in place, little-endian");

namespace {

// The whole size a resource with this header must have, or none when it overflows.
std::optional<std::uint64_t> expectedSize(const WordVectorFormat::Header &header)
{
    // Widened to 64 bits before multiplying; with the caps below, the vector section is at most
    // 2^24 × 4096 × 4 bytes, well within range.
    const std::uint64_t words = header.wordCount;
    const std::uint64_t dimension = header.dimension;
    // Zero counts yield none, so an empty table can never match a file's size.
    if (words == 0 || dimension == 0 || dimension > 4096 || words > (1u << 24))
        return std::nullopt;
    // The sections in file order are header, component, vectors, weights, offsets (one more than
    // the words) and pool. For 2 words of dimension 3 and a 10-byte pool this gives 32 + 12 + 24 +
    // 8 + 12 + 10 = 98.
    return sizeof(WordVectorFormat::Header) + 4 * dimension + 4 * words * dimension + 4 * words + 4 * (words + 1)
        + std::uint64_t(header.poolSize);
}

bool isHeader(const WordVectorFormat::Header &header, std::uint64_t fileSize)
{
    // Requiring the exact size means every section the constructor points into lies inside the
    // file; an empty optional never equals the size.
    return std::memcmp(header.magic, WordVectorFormat::magic, sizeof header.magic) == 0
        && expectedSize(header) == fileSize;
}

}

QString WordVectorTable::resourcePath()
{
    QStringList folders {RunningExecutable::folder()};
    if (AppPaths::distribution() == AppPaths::Distribution::development)
        folders.append(QStringLiteral(MAROVI_WORD_VECTORS_BUILD_FOLDER));
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(WordVectorFormat::fileName));
        if (!folder.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

std::optional<std::uint32_t> WordVectorTable::dimensionOf(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    WordVectorFormat::Header header;
    // A short read, as from a file smaller than the header, counts as no resource.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header)
        || !isHeader(header, std::uint64_t(file.size())))
        return std::nullopt;
    return header.dimension;
}

std::shared_ptr<const WordVectorTable> WordVectorTable::open(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    void *mapped = MAP_FAILED;
    std::size_t size = 0;
    try {
        const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
        struct stat status {};
        // Only regular files at least one header long are mapped, so the constructor can copy the
        // header out of the mapping.
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
            || std::size_t(status.st_size) < sizeof(WordVectorFormat::Header))
            return nullptr;
        size = std::size_t(status.st_size);
        // The mapping outlives the descriptor.
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    } catch (const std::exception &) {
        // A failure while opening or inspecting the file, reported as an exception, ends in no
        // table.
        return nullptr;
    }
    if (mapped == MAP_FAILED)
        return nullptr;
    std::shared_ptr<WordVectorTable> table(new WordVectorTable(static_cast<const unsigned char *>(mapped), size));
    // A table whose checks failed has a word count of zero; dropping it here runs the destructor,
    // which unmaps the file.
    return table->m_wordCount == 0 ? nullptr : table;
}

WordVectorTable::WordVectorTable(const unsigned char *bytes, std::size_t size)
    : m_bytes(bytes)
    , m_size(size)
{
    WordVectorFormat::Header header;
    // Copied out of the mapping so its fields are read as a plain value.
    std::memcpy(&header, bytes, sizeof header);
    if (!isHeader(header, size))
        return;
    const unsigned char *section = bytes + sizeof header;
    const auto *component = reinterpret_cast<const float *>(section);
    const auto *vectors = component + header.dimension;
    const auto *weights = vectors + std::size_t(header.wordCount) * header.dimension;
    const auto *offsets = reinterpret_cast<const std::uint32_t *>(weights + header.wordCount);
    // Each section begins where the one before ends; offsets holds wordCount + 1 entries, so the
    // pool starts after all of them.
    const auto *pool = reinterpret_cast<const char *>(offsets + header.wordCount + 1);
    // Every word must lie inside the pool, in order, before anything is looked up in it.
    if (offsets[0] != 0 || offsets[header.wordCount] != header.poolSize
        || !std::is_sorted(offsets, offsets + header.wordCount + 1))
        return;
    m_wordCount = header.wordCount;
    m_dimension = header.dimension;
    m_component = component;
    m_vectors = vectors;
    m_weights = weights;
    m_offsets = offsets;
    m_pool = pool;
}

WordVectorTable::~WordVectorTable()
{
    ::munmap(const_cast<unsigned char *>(m_bytes), m_size);
}

std::optional<std::uint32_t> WordVectorTable::find(std::string_view word) const
{
    std::uint32_t low = 0;
    std::uint32_t high = m_wordCount;
    while (low < high) {
        // Halves the range without low + high overflowing; for 5 words the first probe is index 2.
        const std::uint32_t middle = low + (high - low) / 2;
        // Bytewise, as the converter sorted them.
        const int order = this->word(middle).compare(word);
        if (order == 0)
            return middle;
        // word(middle) sorts before the target, so the target can only lie above it.
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

std::string_view WordVectorTable::word(std::uint32_t index) const
{
    // Word i spans offsets i to i + 1, which the constructor proved lie in order within the pool.
    return std::string_view(m_pool + m_offsets[index], m_offsets[index + 1] - m_offsets[index]);
}

std::span<const float> WordVectorTable::vector(std::uint32_t index) const
{
    // Row i of the vector section, dimension floats long.
    return std::span<const float>(m_vectors + std::size_t(index) * m_dimension, m_dimension);
}

float WordVectorTable::weight(std::uint32_t index) const
{
    return m_weights[index];
}

std::span<const float> WordVectorTable::commonComponent() const
{
    return std::span<const float>(m_component, m_dimension);
}
