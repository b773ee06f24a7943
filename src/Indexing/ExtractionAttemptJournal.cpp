#include "Indexing/ExtractionAttemptJournal.h"

#include "Model/DiscoveredFile.h"
#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/MaroviError.h"
#include "Model/PosixError.h"
#include "Support/AtomicFileWrite.h"
#include "Support/PipelinePhaseTimes.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closer than this, two modification dates are one revision: the file system and the
// scanner may round the same date differently.
constexpr double sameDateTolerance = 0.001;

const char refusal[]
    = "A previous extraction was interrupted or is still running. Use Retry in Failed Files to try this file again.";

bool isSameRevision(const ExtractionAttemptJournal::Attempt &attempt, const DiscoveredFile &file,
                    const QString &parserVersion)
{
    return attempt.size == file.size && std::abs(attempt.modifiedAt - file.modifiedAt) < sameDateTolerance
        && attempt.parserVersion == parserVersion;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The attempts the file holds; nothing when it is missing, unreadable or not a journal.
std::map<QString, ExtractionAttemptJournal::Attempt> load(const QString &path)
{
    const QByteArray text = readAll(path);
    if (text.isEmpty())
        return {};
    std::map<QString, ExtractionAttemptJournal::Attempt> attempts;
    try {
        const nlohmann::json object = JsonCoding::parse(text.toStdString(), QStringLiteral("the extraction-attempt journal"));
        if (!object.is_object())
            return {};
        for (const auto &[key, value] : object.items()) {
            if (!value.is_object())
                return {};
            const JsonCoding::ObjectReader reader(value, QStringLiteral("an extraction attempt"));
            attempts[QString::fromStdString(key)] = {
                .size = reader.int64("size"),
                .modifiedAt = reader.date("modifiedAt"),
                .parserVersion = reader.string("parserVersion"),
                .attempts = std::max<qint64>(reader.optionalInt64("attempts").value_or(1), 1),
            };
        }
    } catch (const MaroviError &) {
        return {};
    }
    return attempts;
}

std::string encoded(const std::map<QString, ExtractionAttemptJournal::Attempt> &attempts)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto &[path, attempt] : attempts) {
        object[JsonCoding::utf8(path)] = {
            {"size", attempt.size},
            {"modifiedAt", JsonCoding::jsonDate(attempt.modifiedAt)},
            {"parserVersion", JsonCoding::utf8(attempt.parserVersion)},
            {"attempts", attempt.attempts},
        };
    }
    return object.dump();
}

// Whether nothing is at path any more; a path that cannot be looked at still exists.
bool isGone(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}

ExtractionAttemptJournal::ExtractionAttemptJournal(const QString &databaseURL, std::chrono::milliseconds writeDelay)
    : m_url(journalPath(databaseURL))
    , m_writeDelay(writeDelay)
    , m_attempts(load(m_url))
{
    const auto dropped = std::erase_if(m_attempts, [](const auto &entry) { return isGone(entry.first); });
    for (const auto &[path, attempt] : m_attempts)
        m_interrupted.insert(path);
    if (dropped == 0)
        return;
    // A save that fails here leaves the records to the next one, which drops them too.
    try {
        save();
    } catch (const std::exception &) {
    }
}

ExtractionAttemptJournal::~ExtractionAttemptJournal()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    if (!m_unsavedSince)
        return;
    try {
        save();
    } catch (const std::exception &) {
        // The records stay in the file: each counts as interrupted once.
    }
}

QString ExtractionAttemptJournal::journalPath(const QString &databaseURL)
{
    return databaseURL + QStringLiteral(".extraction-attempts.json");
}

void ExtractionAttemptJournal::begin(const DiscoveredFile &file, const QString &parserVersion)
{
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::journal);
    const std::lock_guard lock(m_mutex);
    const QString key = file.url.toLocalFile();
    qint64 attempts = 1;
    if (const auto found = m_attempts.find(key);
        found != m_attempts.end() && isSameRevision(found->second, file, parserVersion)) {
        // A record of this run's is still running or timed out; one an earlier run left
        // open may have spent its one more attempt already.
        if (!m_interrupted.contains(key) || found->second.attempts >= attemptLimit)
            throw ExtractionError(QString::fromLatin1(refusal));
        attempts = found->second.attempts + 1;
    }
    m_interrupted.remove(key);
    m_quarantined.remove(key);
    const Attempt attempt {
        .size = file.size, .modifiedAt = file.modifiedAt, .parserVersion = parserVersion, .attempts = attempts};
    m_open.emplace(key, attempt);
    m_attempts[key] = attempt;
    save();
}

void ExtractionAttemptJournal::complete(const DiscoveredFile &file, const QString &parserVersion)
{
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::journal);
    const std::lock_guard lock(m_mutex);
    const QString key = file.url.toLocalFile();
    // begin() removed the path from the interrupted ones, so a record of an earlier run
    // that was never begun again is never this attempt's.
    bool wasOpen = false;
    const auto [first, last] = m_open.equal_range(key);
    for (auto open = first; open != last; ++open) {
        if (isSameRevision(open->second, file, parserVersion)) {
            m_open.erase(open);
            wasOpen = true;
            break;
        }
    }
    bool removed = false;
    if (const auto found = m_attempts.find(key); wasOpen && !m_quarantined.contains(key)
        && found != m_attempts.end() && isSameRevision(found->second, file, parserVersion)) {
        m_attempts.erase(found);
        removed = true;
    }
    if (!removed && !m_unsavedSince)
        return;
    if (m_open.empty()) {
        save();
        return;
    }
    // Another file is under way, and the next that begins is written anyway.
    if (!m_unsavedSince)
        m_unsavedSince = std::chrono::steady_clock::now();
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writeBehind(); });
    m_changed.notify_all();
}

void ExtractionAttemptJournal::allowRetry(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_quarantined.remove(path);
    m_interrupted.remove(path);
    // An attempt of this run still under way is another preparation's: its record still
    // guards its extraction, and its own end closes it.
    if (!m_open.contains(path))
        m_attempts.erase(path);
    save();
}

void ExtractionAttemptJournal::quarantine(const DiscoveredFile &file, const QString &parserVersion)
{
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::journal);
    const std::lock_guard lock(m_mutex);
    const QString key = file.url.toLocalFile();
    const auto found = m_attempts.find(key);
    if (found == m_attempts.end() || !isSameRevision(found->second, file, parserVersion))
        return;
    m_quarantined.insert(key);
    found->second.attempts = attemptLimit;
}

void ExtractionAttemptJournal::save()
{
    if (m_attempts.empty()) {
        if (::unlink(QFile::encodeName(m_url).constData()) != 0 && errno != ENOENT)
            throw PosixError::fromErrno(errno);
        m_unsavedSince.reset();
        return;
    }
    const std::string text = encoded(m_attempts);
    writeFileAtomically(m_url, QByteArrayView(text.data(), qsizetype(text.size())), 0644, FileDurability::process);
    m_unsavedSince.reset();
}

void ExtractionAttemptJournal::writeBehind()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_unsavedSince) {
            m_changed.wait(lock);
            continue;
        }
        const auto due = *m_unsavedSince + m_writeDelay;
        if (std::chrono::steady_clock::now() < due) {
            m_changed.wait_until(lock, due);
            continue;
        }
        try {
            save();
        } catch (const std::exception &) {
            // The next begin() saves, and reports a disk that still fails.
            m_unsavedSince.reset();
        }
    }
}
