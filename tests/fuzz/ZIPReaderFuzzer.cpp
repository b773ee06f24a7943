#include "Extractors/ZIPError.h"
#include "Extractors/ZIPReader.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdlib>

// Any bytes: the reader either refuses them with a ZIPError or returns entries whose
// sizes keep within the limits, whichever names it is asked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView archive(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool everything : {true, false}) {
        try {
            qsizetype predicateCalls = 0;
            const ZIPReader::Entries entries = ZIPReader::entries(archive, [&](const QString &name) {
                ++predicateCalls;
                if (name.startsWith(u'/') || name.contains(QLatin1String("..")) || name.contains(u'\\'))
                    std::abort();
                return everything || name.endsWith(QLatin1String(".xml"));
            });
            qint64 total = 0;
            for (const QByteArray &bytes : entries) {
                if (bytes.size() > ZIPReader::maximumEntrySize)
                    std::abort();
                total += bytes.size();
            }
            if (total > ZIPReader::maximumTotalSize || entries.size() > predicateCalls)
                std::abort();
        } catch (const ZIPError &) {
        }
    }
    return 0;
}
