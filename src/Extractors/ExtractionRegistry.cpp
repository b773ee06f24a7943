/*
 * Builds the extension table from a list of extractors. Lookups use the exact key, and filtered
 * copies are taken from the full table.
 */
#include "Extractors/ExtractionRegistry.h"

ExtractionRegistry::ExtractionRegistry(const std::vector<AnyDocumentExtractor> &extractors)
{
    for (const AnyDocumentExtractor &extractor : extractors) {
        // With insert_or_assign, when two extractors both list "txt", the one later in the vector
        // stays.
        for (const QString &extension : extractor.supportedExtensions())
            m_extractorsByExtension.insert_or_assign(extension, extractor);
    }
}

std::optional<AnyDocumentExtractor> ExtractionRegistry::extractor(const QString &extension) const
{
    const auto entry = m_extractorsByExtension.find(extension);
    if (entry == m_extractorsByExtension.end())
        return std::nullopt;
    // Returns a copy; copies of AnyDocumentExtractor share the same operation.
    return entry->second;
}

ExtractionRegistry ExtractionRegistry::filtering(const QSet<QString> &extensions) const
{
    ExtractionRegistry filtered;
    for (const auto &[extension, extractor] : m_extractorsByExtension) {
        if (extensions.contains(extension))
            filtered.m_extractorsByExtension.emplace_hint(filtered.m_extractorsByExtension.end(), extension, extractor);
    }
    return filtered;
}
