#pragma once

#include "Model/EnumText.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

// The conventions every record's JSON form shares: keys are the field names, an absent
// optional is left out, unknown keys are ignored, dates are seconds since 2001-01-01 UTC
// (records keep seconds since 1970 in memory, as the database does), UUIDs are upper-case.
namespace JsonCoding {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
inline constexpr double referenceDateOffset = 978307200.0;

inline double jsonDate(double unixSeconds) { return unixSeconds - referenceDateOffset; }
inline double unixDate(double jsonSeconds) { return jsonSeconds + referenceDateOffset; }

std::string utf8(const QString &text);
nlohmann::json stringList(const QStringList &list);
// The 36-character hyphenated form in upper case; QUuid itself writes lower case.
std::string uuidText(const QUuid &uuid);
// Only the 36-character hyphenated form (either case) is a UUID here: QUuid would also
// take braces, and would turn garbage into the nil UUID instead of failing.
std::optional<QUuid> parseUuid(QStringView text);

// Parses JSON text; malformed text throws JsonDecodingError naming what was being read.
nlohmann::json parse(std::string_view text, const QString &recordName);

// Reads the fields of one JSON object. Every failure throws JsonDecodingError with a
// sentence naming the record and the key. An optional field reads as absent when its key
// is missing or holds null; a required field rejects both.
class ObjectReader {
public:
    // recordName reads in a sentence after "Could not read ": "a saved search".
    ObjectReader(const nlohmann::json &object, QString recordName);

    QString string(const char *key) const;
    std::optional<QString> optionalString(const char *key) const;
    qint64 int64(const char *key) const;
    std::optional<qint64> optionalInt64(const char *key) const;
    quint64 uint64(const char *key) const;
    std::optional<quint64> optionalUInt64(const char *key) const;
    double number(const char *key) const;
    bool boolean(const char *key) const;
    std::optional<bool> optionalBoolean(const char *key) const;
    // Returns seconds since 1970.
    double date(const char *key) const;
    std::optional<double> optionalDate(const char *key) const;
    QStringList stringList(const char *key) const;
    QUuid uuid(const char *key) const;

    template<typename Enum>
    Enum enumeration(const char *key) const
    {
        const QString text = string(key);
        if (const std::optional<Enum> value = fromString<Enum>(text))
            return *value;
        failValue(key, text);
    }

    // A nested record: decodes the value with its from_json. Errors of a nested record that
    // uses nlohmann's own exceptions become JsonDecodingError too.
    template<typename Record>
    Record record(const char *key) const
    {
        Record result;
        decodeNested(key, required(key), &decodeInto<Record>, &result);
        return result;
    }
    template<typename Record>
    std::optional<Record> optionalRecord(const char *key) const
    {
        const nlohmann::json *value = optional(key);
        if (!value)
            return std::nullopt;
        Record result;
        decodeNested(key, *value, &decodeInto<Record>, &result);
        return result;
    }

    const nlohmann::json &required(const char *key) const;
    // nullptr when the key is missing or null.
    const nlohmann::json *optional(const char *key) const;

    [[noreturn]] void fail(const QString &detail) const;

private:
    using Decoder = void (*)(const nlohmann::json &value, void *target);
    template<typename Record>
    static void decodeInto(const nlohmann::json &value, void *target)
    {
        from_json(value, *static_cast<Record *>(target));
    }
    void decodeNested(const char *key, const nlohmann::json &value, Decoder decode, void *target) const;
    [[noreturn]] void failValue(const char *key, const QString &text) const;
    [[noreturn]] void failKind(const char *key, const char *expected) const;
    qint64 toInt64(const char *key, const nlohmann::json &value) const;
    quint64 toUInt64(const char *key, const nlohmann::json &value) const;
    QString toString(const char *key, const nlohmann::json &value) const;
    bool toBoolean(const char *key, const nlohmann::json &value) const;
    double toNumber(const char *key, const nlohmann::json &value) const;

    const nlohmann::json &m_object;
    QString m_recordName;
};

} // namespace JsonCoding
