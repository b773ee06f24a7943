#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

// The one settings store. Every key begins with "veltora."; the keys and their meaning
// belong to the code that uses them. Values are JSON (exact 64-bit integers); a raw-bytes
// value is kept apart from text, written in the file as {"$data": "<base64>"}.
//
// The store is one JSON object in one file, replaced atomically (QSaveFile) on every
// change, so a crash leaves the old file or the new one, never half of either. Reads and
// writes may come from any thread; each change is written while the lock is held, so the
// file always ends with the latest value.
//
// A file that cannot be read is never written over: changes then live in memory only.
// A file that is not a JSON object is moved aside (its name + ".malformed-" + seconds)
// before the store starts empty, so what it held can still be recovered by hand.
class AppPreferences : public QObject {
    Q_OBJECT

public:
    explicit AppPreferences(QString filePath, QObject *parent = nullptr);
    ~AppPreferences() override;

    // The process's store, at AppPaths::settingsFile(), created on first use.
    static AppPreferences &defaults();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    // The stored value, or JSON null when the key holds none.
    nlohmann::json value(const QString &key) const;
    void setValue(const QString &key, const nlohmann::json &value);
    void removeValue(const QString &key);

    // Typed reads give nothing when the key is absent or holds another kind of value.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);

    // The last condition that kept the file from being read or written, as a sentence;
    // empty while everything is stored.
    QString problem() const;

signals:
    // Emitted on the thread that made the change, after it is in memory and on disk.
    void valueChanged(const QString &key);

private:
    void load();
    void replace(const QString &key, std::optional<nlohmann::json> value);
    void store();
    void report(QString problem);

    const QString m_filePath;
    mutable QMutex m_mutex;
    std::unique_ptr<nlohmann::json> m_values;
    bool m_writable = true;
    QString m_problem;
};
