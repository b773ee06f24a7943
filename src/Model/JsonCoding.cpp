/*
 * Implements the shared JSON conventions: writers for Qt strings, string lists and UUIDs, a parser
 * that reports malformed text as JsonDecodingError, and ObjectReader. Each ObjectReader accessor
 * finds its key through required or optional, then a to* converter checks the value's JSON kind
 * before converting it. Every failure ends in fail, which throws a sentence naming the record;
 * decodeNested rewraps a nested record's failure under its key.
 */
#include "Model/JsonCoding.h"

#include "Model/JsonDecodingError.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace JsonCoding {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

nlohmann::json stringList(const QStringList &list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

std::string uuidText(const QUuid &uuid)
{
    // QUuid writes lower-case hex without braces here; toUpper capitalises only the hex letters.
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    // With the length fixed at 36, offsets 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12
    // layout.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPosition ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

nlohmann::json parse(std::string_view text, const QString &recordName)
{
    try {
        // Only syntax errors are caught and rewritten; other exception types pass through
        // unchanged.
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error &error) {
        throw JsonDecodingError(QStringLiteral("Could not read %1: the text is not valid JSON (%2).")
                                    .arg(recordName, QString::fromUtf8(error.what())));
    }
}

// Only a reference to the object is kept, so the JSON value must outlive the reader.
ObjectReader::ObjectReader(const nlohmann::json &object, QString recordName)
    : m_object(object)
    , m_recordName(std::move(recordName))
{
    if (!m_object.is_object())
        fail(QStringLiteral("it is not a JSON object"));
}

void ObjectReader::fail(const QString &detail) const
{
    // With recordName "a mail account" and detail "the key "id" is missing" the message is "Could
    // not read a mail account: the key "id" is missing.".
    throw JsonDecodingError(QStringLiteral("Could not read %1: %2.").arg(m_recordName, detail));
}

void ObjectReader::failValue(const char *key, const QString &text) const
{
    fail(QStringLiteral("\"%1\" is not a valid value for \"%2\"").arg(text, QLatin1String(key)));
}

void ObjectReader::failKind(const char *key, const char *expected) const
{
    fail(QStringLiteral("the value of \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

const nlohmann::json &ObjectReader::required(const char *key) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end())
        fail(QStringLiteral("the key \"%1\" is missing").arg(QLatin1String(key)));
    if (found->is_null())
        fail(QStringLiteral("the value of \"%1\" is null").arg(QLatin1String(key)));
    return *found;
}

const nlohmann::json *ObjectReader::optional(const char *key) const
{
    const auto found = m_object.find(key);
    // Treating null as absent lets a writer that emits null for an unset optional read the same as
    // one that omits the key.
    if (found == m_object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Decoding goes through a plain function pointer and void*, so these handlers are compiled once
// rather than in every record template. For key "root" a nested failure reads "Could not read
// <outer record>: in "root": Could not read an indexed location: …".
void ObjectReader::decodeNested(const char *key, const nlohmann::json &value, Decoder decode, void *target) const
{
    try {
        decode(value, target);
    } catch (const JsonDecodingError &error) {
        fail(QStringLiteral("in \"%1\": %2").arg(QLatin1String(key), error.message()));
    } catch (const nlohmann::json::exception &error) {
        fail(QStringLiteral("in \"%1\": %2").arg(QLatin1String(key), QString::fromUtf8(error.what())));
    }
}

QString ObjectReader::toString(const char *key, const nlohmann::json &value) const
{
    if (!value.is_string())
        failKind(key, "a string");
    return QString::fromStdString(value.get_ref<const std::string &>());
}

bool ObjectReader::toBoolean(const char *key, const nlohmann::json &value) const
{
    // Only JSON true and false pass; a number such as 1 is refused.
    if (!value.is_boolean())
        failKind(key, "true or false");
    return value.get<bool>();
}

double ObjectReader::toNumber(const char *key, const nlohmann::json &value) const
{
    if (!value.is_number())
        failKind(key, "a number");
    return value.get<double>();
}

// nlohmann would wrap a large unsigned number into a negative one and truncate a
// fraction silently; an integer field takes a whole number in its range or nothing. A
// whole number written with a fraction part (3.0) is accepted, as other JSON writers
// produce such numbers.
qint64 ObjectReader::toInt64(const char *key, const nlohmann::json &value) const
{
    if (value.is_number_unsigned()) {
        const quint64 number = value.get<quint64>();
        // An unsigned value above the qint64 maximum, such as 9223372036854775808, falls through
        // to the failure.
        if (number <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(number);
    } else if (value.is_number_integer()) {
        return value.get<qint64>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is [-2^63, 2^63), since 2^63 itself does not fit in qint64: 3.0 gives 3, while
        // 3.5 and 1e19 fall through.
        if (std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63)
            return qint64(number);
    }
    failKind(key, "a signed 64-bit integer");
}

quint64 ObjectReader::toUInt64(const char *key, const nlohmann::json &value) const
{
    if (value.is_number_unsigned())
        return value.get<quint64>();
    // A value of signed kind is accepted only when non-negative, so -1 is refused.
    if (value.is_number_integer() && value.get<qint64>() >= 0)
        return quint64(value.get<qint64>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) == number && number >= 0 && number < 0x1p64)
            return quint64(number);
    }
    failKind(key, "an unsigned 64-bit integer");
}

QString ObjectReader::string(const char *key) const
{
    return toString(key, required(key));
}

std::optional<QString> ObjectReader::optionalString(const char *key) const
{
    // A present key of the wrong kind still throws; only a missing or null key reads as absent.
    if (const nlohmann::json *value = optional(key))
        return toString(key, *value);
    return std::nullopt;
}

qint64 ObjectReader::int64(const char *key) const
{
    return toInt64(key, required(key));
}

std::optional<qint64> ObjectReader::optionalInt64(const char *key) const
{
    if (const nlohmann::json *value = optional(key))
        return toInt64(key, *value);
    return std::nullopt;
}

quint64 ObjectReader::uint64(const char *key) const
{
    return toUInt64(key, required(key));
}

std::optional<quint64> ObjectReader::optionalUInt64(const char *key) const
{
    if (const nlohmann::json *value = optional(key))
        return toUInt64(key, *value);
    return std::nullopt;
}

double ObjectReader::number(const char *key) const
{
    return toNumber(key, required(key));
}

bool ObjectReader::boolean(const char *key) const
{
    return toBoolean(key, required(key));
}

std::optional<bool> ObjectReader::optionalBoolean(const char *key) const
{
    if (const nlohmann::json *value = optional(key))
        return toBoolean(key, *value);
    return std::nullopt;
}

double ObjectReader::date(const char *key) const
{
    // The JSON counts from 2001, so a stored 0 comes back as 978307200.
    return unixDate(number(key));
}

std::optional<double> ObjectReader::optionalDate(const char *key) const
{
    if (const nlohmann::json *value = optional(key))
        return unixDate(toNumber(key, *value));
    return std::nullopt;
}

QStringList ObjectReader::stringList(const char *key) const
{
    const nlohmann::json &value = required(key);
    if (!value.is_array())
        failKind(key, "a list of strings");
    QStringList list;
    list.reserve(qsizetype(value.size()));
    for (const nlohmann::json &element : value) {
        // One non-string element, as in ["a", 1], fails the whole list.
        if (!element.is_string())
            failKind(key, "a list of strings");
        list.append(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return list;
}

QUuid ObjectReader::uuid(const char *key) const
{
    // A non-string value fails as a kind error; a string that is no UUID fails as a value error
    // quoting the text.
    const QString text = string(key);
    if (const std::optional<QUuid> parsed = parseUuid(text))
        return *parsed;
    failValue(key, text);
}

} // namespace JsonCoding
