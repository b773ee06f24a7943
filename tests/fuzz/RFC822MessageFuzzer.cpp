#include "Extractors/RFC822DocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationToken.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdlib>

// Any bytes as a message and as an .emlx file: the parser either gives text or refuses with
// one of its own sentences, and the text stays within a few code units per input byte (no
// part, header or charset can make it grow without bound).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView emlx = RFC822DocumentExtractor::emlxMessage(file);
    if (emlx.size() > file.size() || (emlx.data() < file.data() && !emlx.isEmpty()))
        std::abort();
    for (const QByteArrayView message : {file, emlx}) {
        try {
            const QString text = RFC822DocumentExtractor::messageText(message, 0, CancellationToken());
            if (text.size() > 4 * message.size() + 64)
                std::abort();
        } catch (const ExtractionError &error) {
            if (error.message() != QLatin1String("Email nesting limit exceeded")
                && error.message() != QLatin1String("Invalid email base64 content"))
                std::abort();
        }
    }
    return 0;
}
