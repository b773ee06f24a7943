/*
 * Keeps the settings as one JSON object in memory, mirrored to a file. The constructor's load()
 * fills m_values once; reads copy values out under m_mutex. Every change goes through replace(),
 * which edits memory, has store() rewrite the whole file while the lock is still held, and then
 * emits valueChanged. Read, parse and write failures go through report() into m_problem. When the
 * existing file could not be read or moved aside, m_writable is cleared so that store() never
 * replaces it.
 */
#include "Model/AppPreferences.h"

#include "Model/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace {

// dataValue() accepts only an object whose single member has this name.
const char dataTag[] = "$data";

std::string keyText(const QString &key)
{
    // The prefix is checked only in debug builds; release builds pass any key through.
    Q_ASSERT_X(key.startsWith(QLatin1String("veltora.")), "AppPreferences", "settings keys begin with \"veltora.\"");
    return key.toStdString();
}

nlohmann::json taggedData(const QByteArray &bytes)
{
    // For example, the bytes "hi" are stored as {"$data": "aGk="}.
    return nlohmann::json::object({{dataTag, bytes.toBase64().toStdString()}});
}

// JSON text has no bytes, so raw bytes travel in the one tagged form the readers know.
nlohmann::json storedForm(const nlohmann::json &value)
{
    // Other values are stored as given, so a caller's own one-member {"$data": text} object reads
    // back through dataValue() as bytes.
    if (!value.is_binary())
        return value;
    const auto &bytes = value.get_binary();
    return taggedData(QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

}

AppPreferences::AppPreferences(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_values(std::make_unique<nlohmann::json>(nlohmann::json::object()))
{
    // load() runs before the object can be shared, so it takes no lock.
    load();
}

AppPreferences::~AppPreferences() = default;

AppPreferences &AppPreferences::defaults()
{
    static AppPreferences *const store = [] {
        auto *created = new AppPreferences(AppPaths::settingsFile());
        // Never destroyed, so a thread still writing while the process exits finds it.
        // Whichever thread reads it first, it belongs to the main thread, which outlives
        // every other.
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return *store;
}

void AppPreferences::load()
{
    QFile file(m_filePath);
    // A missing file means an empty, writable store; the first change creates the file.
    if (!file.exists())
        return;
    // A folder at the path, or a file that cannot be opened, makes the store memory-only, so the
    // unreadable file is never written over.
    if (QFileInfo(m_filePath).isDir() || !file.open(QIODevice::ReadOnly)) {
        m_writable = false;
        report(QStringLiteral("The settings file %1 cannot be read (%2). Changed settings are kept until Marovi quits but not saved.")
                   .arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_writable = false;
        report(QStringLiteral("The settings file %1 cannot be read (%2). Changed settings are kept until Marovi quits but not saved.")
                   .arg(m_filePath, file.errorString()));
        return;
    }
    file.close();

    // Exceptions are off, so bad JSON gives a discarded value. That value, like valid JSON that is
    // not an object (an array, say), fails the test and is moved aside.
    nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        *m_values = std::move(parsed);
        return;
    }
    const QString aside = m_filePath + QStringLiteral(".malformed-") + QString::number(QDateTime::currentSecsSinceEpoch());
    // If the rename fails, the damaged file stays in place and nothing is written over it.
    if (!QFile::rename(m_filePath, aside)) {
        m_writable = false;
        report(QStringLiteral("The settings file %1 is damaged and cannot be moved aside. Changed settings are kept until Marovi quits but not saved.")
                   .arg(m_filePath));
        return;
    }
    // After a successful rename the store stays writable and starts empty; the next successful
    // write clears this problem.
    report(QStringLiteral("The settings file %1 was damaged. It was kept as %2, and Marovi starts with default settings.")
               .arg(m_filePath, aside));
}

bool AppPreferences::contains(const QString &key) const
{
    const QMutexLocker locker(&m_mutex);
    return m_values->contains(keyText(key));
}

nlohmann::json AppPreferences::value(const QString &key) const
{
    const QMutexLocker locker(&m_mutex);
    const auto found = m_values->find(keyText(key));
    // A copy is returned, so the caller holds nothing that points into the guarded object.
    return found == m_values->end() ? nlohmann::json() : *found;
}

std::optional<bool> AppPreferences::boolValue(const QString &key) const
{
    const nlohmann::json stored = value(key);
    if (!stored.is_boolean())
        return std::nullopt;
    return stored.get<bool>();
}

std::optional<QString> AppPreferences::stringValue(const QString &key) const
{
    const nlohmann::json stored = value(key);
    if (!stored.is_string())
        return std::nullopt;
    return QString::fromStdString(stored.get_ref<const std::string &>());
}

std::optional<QByteArray> AppPreferences::dataValue(const QString &key) const
{
    const nlohmann::json stored = value(key);
    // The value must be a one-member object holding a string of valid base64;
    // AbortOnBase64DecodingErrors rejects stray characters instead of skipping them.
    if (!stored.is_object() || stored.size() != 1)
        return std::nullopt;
    const auto encoded = stored.find(dataTag);
    if (encoded == stored.end() || !encoded->is_string())
        return std::nullopt;
    const std::string &text = encoded->get_ref<const std::string &>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

void AppPreferences::setValue(const QString &key, const nlohmann::json &value)
{
    replace(key, storedForm(value));
}

void AppPreferences::setBool(const QString &key, bool value)
{
    replace(key, nlohmann::json(value));
}

void AppPreferences::setString(const QString &key, const QString &value)
{
    replace(key, nlohmann::json(value.toStdString()));
}

void AppPreferences::setData(const QString &key, const QByteArray &value)
{
    replace(key, taggedData(value));
}

void AppPreferences::removeValue(const QString &key)
{
    // An empty optional tells replace() to erase the key.
    replace(key, std::nullopt);
}

void AppPreferences::replace(const QString &key, std::optional<nlohmann::json> value)
{
    {
        const QMutexLocker locker(&m_mutex);
        const std::string name = keyText(key);
        // Erasing a key that was never there writes nothing and emits no signal.
        if (value)
            (*m_values)[name] = std::move(*value);
        else if (m_values->erase(name) == 0)
            return;
        // Writing under the lock serialises the writes, so the last file written holds the latest
        // change.
        store();
    }
    // The signal is emitted after the lock is released, so a slot can call back into the store
    // without deadlocking on the non-recursive mutex.
    emit valueChanged(key);
}

// Called with the lock held.
void AppPreferences::store()
{
    // When the store is memory-only, the problem reported by load() stays in place.
    if (!m_writable)
        return;
    const QFileInfo info(m_filePath);
    // mkpath creates the settings folder the first time it is needed.
    if (!QDir().mkpath(info.absolutePath())) {
        report(QStringLiteral("The settings folder %1 cannot be created. Changed settings are kept until Marovi quits but not saved.")
                   .arg(info.absolutePath()));
        return;
    }
    // The replace handler writes invalid UTF-8 in strings as U+FFFD instead of throwing.
    const std::string text = m_values->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    QSaveFile file(m_filePath);
    // QSaveFile writes to a temporary file and renames it on commit; a failed open, a short write
    // or a failed commit leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
        || !file.commit()) {
        report(QStringLiteral("The settings file %1 cannot be written (%2). Changed settings are kept until Marovi quits but not saved.")
                   .arg(m_filePath, file.errorString()));
        return;
    }
    m_problem.clear();
}

void AppPreferences::report(QString problem)
{
    // report() takes no lock itself: store() calls it with the lock held, and load() calls it from
    // the constructor.
    qWarning("%s", qUtf8Printable(problem));
    m_problem = std::move(problem);
}

QString AppPreferences::problem() const
{
    const QMutexLocker locker(&m_mutex);
    return m_problem;
}
