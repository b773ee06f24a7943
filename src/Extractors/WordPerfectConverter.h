#pragma once

#include "Extractors/WordPerfectConverting.h"
#include "Support/CommandRunner.h"

#include <memory>
#include <optional>

// Runs libwpd's converters, wpd2text and wpd2html, on a private copy of a document: the
// document is read once, at most 64 MB, and written as "input.wpd" into a new folder
// "veltora-wpd-<UUID>" (mode 0700) in the temporary folder, which is removed again however
// the conversion ends. The converter gets 8 seconds. It keeps no state, so conversions may
// run at once on any threads.
class WordPerfectConverter final : public WordPerfectConverting {
public:
    static constexpr qint64 maximumDocumentSize = 67'108'864;
    static constexpr double timeout = 8;
    static constexpr int passwordProtectedExitStatus = 3;

    explicit WordPerfectConverter(std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>());

    const std::shared_ptr<const CommandRunning> &runner() const { return m_runner; }

    // The converter for format: the executable of that name beside the running executable
    // (where the build links the system's converters), else the first one in PATH; none
    // when neither exists.
    static std::optional<QString> executablePath(WordPerfectConversionFormat format);
    // The same lookup with executableFolder in place of the running executable's folder.
    static std::optional<QString> executablePath(WordPerfectConversionFormat format, const QString &executableFolder);

    // Throws, in this order of the steps: CancellationError; ExtractionError "The
    // WordPerfect converter is missing from this build."; the online-only error; PosixError
    // when the document's size cannot be read; ExtractionError "This WordPerfect file
    // exceeds the 64 MB conversion limit." when it is larger than maximumDocumentSize (by its
    // status, or by the bytes read); PosixError when it cannot be read, or its copy written;
    // WordPerfectConversionError::passwordProtected() when the converter reports a protected
    // document (exit status 3, or libwpd's own status 1 with its password message); any
    // other error of the runner unchanged.
    QByteArray convert(const QString &path, WordPerfectConversionFormat format) const override;

private:
    std::shared_ptr<const CommandRunning> m_runner;
};
