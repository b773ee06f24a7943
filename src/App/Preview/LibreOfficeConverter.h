#pragma once

#include "Support/CommandRunner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Renders documents with LibreOffice headless, with no network (ConverterSandbox) and a
// profile folder of this process's own (mode 0700, made on first use, removed at exit),
// one conversion at a time per process: LibreOffice cannot share a profile between two
// instances, and one instance at a time bounds the memory it takes.
//
// The standard converter keeps one LibreOffice running in its sandbox for the session
// (ResidentLibreOffice, one per profile folder): each conversion's own `soffice
// --convert-to`, in a sandbox of its own as ever, hands the document to it and waits for the
// output, so only the first conversion pays LibreOffice's start. A conversion that times
// out or is cancelled ends that LibreOffice too (it may be stuck on the document); the next
// conversion starts another.
//
// The tool reads /dev/null, runs in a process group of its own and is stopped with that
// whole group on the time-out or on cancellation (the command runner's), and a few seconds
// after the time-out by coreutils' timeout should this process be gone by then. Its output is
// accepted only when it exited with status 0 and left the expected file: a regular,
// non-empty file of the requested type. Anything else is an error, and the caller throws
// the output folder away.
class LibreOfficeConverter {
public:
    enum class Format {
        // Writer's HTML export with the images embedded as data: addresses.
        html,
        pdf,
    };

    struct Settings {
        // Empty: "soffice" found in PATH.
        QString soffice;
        // Prepended to the command; ConverterSandbox's prefix, empty to run unconfined.
        QStringList sandboxPrefix;
        // Whether the sandbox must first pass its probe; the standard converter asks it.
        std::function<bool()> sandboxAvailable;
        double timeout = 180;
        // Empty: a new private folder in the temporary folder, one per process.
        QString profileFolder;
        std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>();
        // Whether conversions go through a LibreOffice kept running for the profile folder.
        bool keepRunning = false;
    };

    static constexpr double timeout = 180;

    // LibreOffice from PATH, in the sandbox, its probe passed, 180 seconds, kept running.
    LibreOfficeConverter();
    explicit LibreOfficeConverter(Settings settings);

    // Converts source into workFolder (an empty, private folder the caller owns and
    // removes) and returns the path of the checked output file inside it, or none when
    // LibreOffice exited with 0 without leaving an acceptable file (it reports a document it
    // cannot load only on its console) or source is not a regular file (nothing runs then). Blocks; observes the thread's current cancellation
    // token, also while it waits for another conversion. Throws ConverterUnavailableError
    // (no sandbox, no LibreOffice), CommandRunnerError (time-out, non-zero exit),
    // PosixError, CancellationError.
    std::optional<QString> convert(const QString &source, Format format, const QString &workFolder) const;

    // Ends every LibreOffice kept running, once the conversion under way (if any) is over;
    // the next conversion that keeps one running starts it again. Also done at exit.
    static void stopRunningOffices();

private:
    Settings m_settings;
};
