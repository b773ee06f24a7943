#pragma once

#include "Extractors/AnyDocumentExtractor.h"

#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The table from file extension to the extractor that reads it. Keys are the extensions
// exactly as the extractors list them (lower-case, no dot): nothing here folds case or
// strips a dot, so callers look a file up by its extension lower-cased. Immutable once
// built, so it is shared freely between threads; a changed choice of file types builds a
// new, filtered table from the full one.
class ExtractionRegistry {
public:
    using ExtractorMap = std::map<QString, AnyDocumentExtractor>;

    ExtractionRegistry() = default;
    // Later extractors replace earlier ones for an extension both list.
    explicit ExtractionRegistry(const std::vector<AnyDocumentExtractor> &extractors);

    const ExtractorMap &extractorsByExtension() const { return m_extractorsByExtension; }

    // The entry for extension as given; nothing when there is none.
    std::optional<AnyDocumentExtractor> extractor(const QString &extension) const;

    // A new table holding only the entries whose extension is in extensions; extensions
    // without an entry add nothing.
    ExtractionRegistry filtering(const QSet<QString> &extensions) const;

private:
    ExtractorMap m_extractorsByExtension;
};
