#include "Extractors/ZIPError.h"
#include "Extractors/ZIPReader.h"

#include <QString>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

// Any bytes, as an archive file: the reader either refuses them with a ZIPError or returns
// entries whose sizes keep within the limits, whichever names it is asked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader only reads files; one file takes each input in turn.
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        std::abort();
    const qint64 length = qint64(size);
    if (!file.resize(0) || !file.seek(0) || file.write(reinterpret_cast<const char *>(data), length) != length
        || !file.flush())
        std::abort();

    for (const bool everything : {true, false}) {
        try {
            qsizetype predicateCalls = 0;
            const ZIPReader::Entries entries = ZIPReader::entries(file.fileName(), [&](const QString &name) {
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
