#include "Model/OCRPageCheckpoint.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const OCRPageCheckpoint &checkpoint)
{
    json = nlohmann::json {
        {"directory", checkpoint.directory.toString(QUrl::FullyEncoded).toStdString()},
        {"revision", checkpoint.revision},
    };
}

void from_json(const nlohmann::json &json, OCRPageCheckpoint &checkpoint)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("an OCR page checkpoint"));
    const QString text = reader.string("directory");
    // Only an absolute file URL names a folder on this computer; anything else would send
    // checkpoint reads and deletions to a place nobody chose.
    const QUrl directory(text, QUrl::StrictMode);
    if (!directory.isValid() || !directory.isLocalFile() || !directory.host().isEmpty()
        || !directory.path().startsWith(u'/'))
        reader.fail(QStringLiteral("\"%1\" is not an absolute file URL").arg(text));
    checkpoint = {
        .directory = directory,
        .revision = reader.record<OCRFileRevision>("revision"),
    };
}
