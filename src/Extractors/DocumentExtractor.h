#pragma once

#include "Model/ExtractedDocument.h"

#include <QSet>
#include <QString>

class CancellationToken;

// One file format family's reader. Implementations are immutable values (their fields are
// their settings), so one instance serves any number of threads at once.
class DocumentExtractor {
public:
    virtual ~DocumentExtractor() = default;

    // Lower-case, without the leading dot.
    virtual QSet<QString> supportedExtensions() const = 0;
    // Stored with every document it extracted; a new tag makes every file of its types be
    // extracted again, so it changes exactly when the extracted text would.
    virtual QString parserVersion() const = 0;

    // Reads the file at path (a local path, not a URL). Blocks, so it is only ever called in
    // background work or inside an extraction worker. Stops with CancellationError once
    // token is cancelled; every other failure carries a sentence for the person (the
    // platform's own errors included).
    virtual ExtractedDocument extract(const QString &path, const CancellationToken &token) const = 0;

protected:
    DocumentExtractor() = default;
    DocumentExtractor(const DocumentExtractor &) = default;
    DocumentExtractor &operator=(const DocumentExtractor &) = default;
};
