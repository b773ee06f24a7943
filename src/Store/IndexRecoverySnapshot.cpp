/*
 * Converts an IndexRecoverySnapshot to and from JSON. Each list is written as an array of its
 * records' own JSON forms and read back through JsonCoding::ObjectReader, which reports a missing
 * key or a bad element together with the key it came from.
 */
#include "Store/IndexRecoverySnapshot.h"

#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"

#include <nlohmann/json.hpp>

namespace {

template<typename Record>
nlohmann::json array(const QList<Record> &records)
{
    nlohmann::json result = nlohmann::json::array();
    for (const Record &record : records)
        result.push_back(record);
    return result;
}

template<typename Record>
QList<Record> records(const JsonCoding::ObjectReader &reader, const char *key)
{
    // The key must be present, so an empty list still has to be written as [] to be read back.
    const nlohmann::json &value = reader.required(key);
    if (!value.is_array())
        reader.fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    QList<Record> result;
    result.reserve(static_cast<qsizetype>(value.size()));
    // Errors from a record's own decoding, whether JsonDecodingError or nlohmann's, are reported
    // again through the reader with the key in front. The message then says which list held the
    // bad record.
    for (const nlohmann::json &element : value) {
        try {
            result.append(element.get<Record>());
        } catch (const JsonDecodingError &error) {
            reader.fail(QStringLiteral("in \"%1\": %2").arg(QLatin1String(key), error.message()));
        } catch (const nlohmann::json::exception &error) {
            reader.fail(QStringLiteral("in \"%1\": %2").arg(QLatin1String(key), QString::fromUtf8(error.what())));
        }
    }
    return result;
}

}

void to_json(nlohmann::json &json, const IndexRecoverySnapshot &snapshot)
{
    json = nlohmann::json{
        {"roots", array(snapshot.roots)},
        {"accounts", array(snapshot.accounts)},
        {"ignored", array(snapshot.ignored)},
    };
}

void from_json(const nlohmann::json &json, IndexRecoverySnapshot &snapshot)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("the index configuration kept for a rebuild"));
    snapshot = {
        .roots = records<IndexRoot>(reader, "roots"),
        .accounts = records<MailAccount>(reader, "accounts"),
        .ignored = records<DocumentRecord>(reader, "ignored"),
    };
}
