/*
 * Turns a worker request to and from a JSON object. URLs are written fully percent-encoded and
 * read back in strict mode, each required to be a valid local file URL with an absolute path;
 * "keep" is written only when set.
 */
#include "Extractors/ExtractionWorkerRequest.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace ExtractionWorker {

namespace {

std::string urlText(const QUrl &url)
{
    return url.toEncoded(QUrl::FullyEncoded).toStdString();
}

QUrl fileUrl(const JsonCoding::ObjectReader &reader, const char *key)
{
    const QUrl url = QUrl::fromEncoded(reader.string(key).toUtf8(), QUrl::StrictMode);
    // A file URL whose local path does not begin with "/" is refused along with invalid and
    // non-file URLs, so a relative or empty path never reaches the worker.
    if (!url.isValid() || !url.isLocalFile() || !url.toLocalFile().startsWith(QLatin1Char('/')))
        reader.fail(QStringLiteral("the value of \"%1\" is not an absolute file URL").arg(QLatin1String(key)));
    return url;
}

} // namespace

void to_json(nlohmann::json &json, const Request &request)
{
    json = nlohmann::json {
        {"source", urlText(request.source)},
        {"deep", request.deep},
        {"checkpointRoot", urlText(request.checkpointRoot)},
    };
    if (request.keep)
        json["keep"] = true;
}

void from_json(const nlohmann::json &json, Request &request)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("an extraction request"));
    // The designated initialisers are evaluated in the order written, so source is read and
    // checked first, then deep, checkpointRoot and keep.
    request = {
        .source = fileUrl(reader, "source"),
        .deep = reader.boolean("deep"),
        .checkpointRoot = fileUrl(reader, "checkpointRoot"),
        .keep = reader.optionalBoolean("keep").value_or(false),
    };
}

}
