#pragma once

#include "Model/ExtractedDocument.h"
#include "Support/CommandRunner.h"

#include <QString>
#include <QStringList>

#include <memory>

// The last resort of the extractors that lean on the system, and the reader of the formats
// the system has no parser of its own for: the text a per-format importer finds in a file.
// The importer is chosen by the file's extension: xls2csv for .xls and catppt for .ppt
// (catdoc), pages2text, numbers2text and key2text for Pages, Numbers and Keynote documents
// (libetonyek; packages and single files alike), OpenDocumentTextReader for .odt, .ods and
// .odp, and the RTF extractor's readers (in-process, then unrtf) for TXT.rtf inside an .rtfd
// package. No other type has one.
// An immutable value; any number of threads may share one.
class SpotlightTextExtractor {
public:
    static const QString noTextMessage;
    static const QString noImporterMessage;

    explicit SpotlightTextExtractor(std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>());

    const std::shared_ptr<const CommandRunning> &runner() const { return m_runner; }

    // Blocks until the importer is done; observes the thread's current cancellation token.
    // The document carries parserVersion and diagnostics, followed by the importer's name,
    // all passed through the extracted-text cap. The text is cleaned to the index's one-line
    // form, and double quotes (the quoting of the CSV that xls2csv writes) are removed.
    //
    // Throws PosixError when path names nothing; ExtractionError noImporterMessage ("No text
    // importer is available for this file type") for a type without an importer or whose
    // importer is not installed; ExtractionError noTextMessage ("The text importer found no
    // text in this file") when the importer finds no text or cannot read the file; the runner's
    // other errors (a time-out, output past its cap, a failed launch) unchanged; and
    // CancellationError.
    ExtractedDocument extract(const QString &path, const QString &parserVersion, const QStringList &diagnostics) const;

private:
    struct ImportedText {
        QString text;
        // The importer's name, and what it says about its own sources.
        QStringList notes;
    };

    ImportedText importText(const QString &path, const QString &extension) const;
    ImportedText rtfPackageText(const QString &path) const;

    std::shared_ptr<const CommandRunning> m_runner;
};
