#include "Mail/MailHTMLStripper.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text as a mail body: the plain text is never longer than the HTML (every reference and
// tag is at least as long as what replaces it), has no line break at either end and never
// more than one empty line in a row.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = MailHTMLStripper::plainText(html);
    if (text.size() > html.size())
        std::abort();
    if (text.startsWith(u'\n') || text.endsWith(u'\n') || text.contains(QLatin1String("\n\n\n")))
        std::abort();
    return 0;
}
