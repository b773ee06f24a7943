#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ChildProcess;

// One LibreOffice kept running for the session, so that only the first conversion pays its
// start (several seconds): a later `soffice --convert-to` with the same profile hands its
// document over LibreOffice's own single-instance pipe to this one, waits for it to write
// the output and exits, instead of starting a whole office of its own.
//
// It runs behind the same sandbox prefix as every conversion, so the office that loads the
// documents never has a network either; should it be gone when a conversion is handed over,
// that conversion simply starts its own office, inside its own sandbox. It keeps a blank
// placeholder document open (an office with no document left quits after a handed-over
// conversion) and counts as ready once LibreOffice has locked that document.
//
// It runs in a process group of its own, reading /dev/null, with a small shell beside it
// that ends the whole group when LibreOffice exits or this process is gone, so no office
// outlives the application even when it crashes. Not thread-safe: the converter uses it
// under its one-conversion-at-a-time lock.
class ResidentLibreOffice {
public:
    struct Launch {
        // Prepended to the command; the converter's sandbox.
        QStringList sandboxPrefix;
        QString soffice;
        // The profile folder, the one every conversion handed to this office names.
        QString profile;

        bool operator==(const Launch &) const = default;
    };

    explicit ResidentLibreOffice(Launch launch);
    // Stops it.
    ~ResidentLibreOffice();
    ResidentLibreOffice(const ResidentLibreOffice &) = delete;
    ResidentLibreOffice &operator=(const ResidentLibreOffice &) = delete;

    const Launch &launch() const { return m_launch; }

    // Starts it unless it runs, and waits until it is ready for a conversion, for at most
    // timeout seconds. False, with nothing left running, when it could not start or did not
    // become ready in time; from then on it is not tried again (each conversion starts its
    // own office), since waiting for it would delay every conversion. An office that was
    // ready and has ended since is started again. A cancellation of the calling thread's
    // token ends the wait (CancellationError) and leaves the office starting for the next
    // conversion.
    bool makeReady(double timeout);
    // Ends LibreOffice and everything it started; returns once they are gone.
    void stop();
    bool isRunning() const;

private:
    bool hasLockedPlaceholder() const;

    Launch m_launch;
    std::unique_ptr<ChildProcess> m_process;
    bool m_failedToStart = false;
};
