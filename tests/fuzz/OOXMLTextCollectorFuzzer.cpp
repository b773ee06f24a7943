#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/XMLEventParser.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

// Any bytes as an Office XML part: the parse ends, the text stays within the cap (a
// character is at most a few code units) and the truncation flag agrees with an abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OOXMLTextCollector collector;
    XMLEventParser parser;
    const bool parsed = parser.parse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), collector);
    if (parsed && collector.isTruncated())
        std::abort();
    if (parsed && parser.error())
        std::abort();
    if (collector.text().size() > qsizetype(size) + 64)
        std::abort();
    return 0;
}
