#include "App/Preview/DocumentPreviewHTML.h"

#include "Model/ExtractionError.h"

#include <QStringDecoder>

namespace {

ExtractionError unreadable()
{
    return ExtractionError(QStringLiteral("The document converter did not return a readable preview."));
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The first position of needle (lower-case ASCII) in text with ASCII letters compared
// without regard to case, or -1. Only ASCII letters fold: the tags are ASCII, and a
// Unicode fold would let letters from other scripts pass for them.
qsizetype findAsciiCaseless(const QString &text, QLatin1StringView needle)
{
    const qsizetype last = text.size() - needle.size();
    for (qsizetype start = 0; start <= last; ++start) {
        qsizetype matched = 0;
        while (matched < needle.size()
               && asciiLower(text.at(start + matched).unicode()) == char16_t(needle.at(matched).unicode()))
            ++matched;
        if (matched == needle.size())
            return start;
    }
    return -1;
}

}

QString DocumentPreviewHTML::contentSecurityPolicy()
{
    return QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:; base-uri 'none'; form-action 'none'\">\n");
}

QString DocumentPreviewHTML::withContentSecurityPolicy(const QString &page)
{
    // A policy counts only in the head, and only from where it stands on: it goes in first.
    for (qsizetype from = 0;;) {
        const qsizetype at = findAsciiCaseless(page.sliced(from), QLatin1StringView("<head"));
        if (at < 0)
            break;
        const qsizetype head = from + at;
        const qsizetype after = head + 5;
        // "<header" and the like are other tags.
        if (after < page.size() && (page.at(after) == u'>' || page.at(after).isSpace())) {
            const qsizetype end = page.indexOf(u'>', after);
            if (end < 0)
                break;
            return QString(page).insert(end + 1, contentSecurityPolicy());
        }
        from = after;
    }
    const QString head = QStringLiteral("<head>") + contentSecurityPolicy() + QStringLiteral("</head>");
    const qsizetype body = findAsciiCaseless(page, QLatin1StringView("<body"));
    return QString(page).insert(body < 0 ? 0 : body, head);
}

QString DocumentPreviewHTML::headBlock()
{
    return contentSecurityPolicy()
        + QStringLiteral(
        "<meta charset=\"utf-8\">\n"
        "<style>\n"
        "html { background: #e8e8eb; color: #202024; }\n"
        "body { box-sizing: border-box; max-width: 8.5in; margin: 18px auto; padding: 36px 42px;\n"
        "       min-height: calc(100vh - 36px); background: white; box-shadow: 0 1px 5px #0002;\n"
        "       font-family: 'Times New Roman', serif; font-size: 12pt; overflow-wrap: break-word; }\n"
        "img { max-width: 100%; height: auto; }\n"
        "p:has(> span:only-child:empty) { min-height: 1em; }\n"
        "@media (max-width: 640px) { body { margin: 8px; padding: 24px; } }\n"
        "</style>");
}

QString DocumentPreviewHTML::prepare(const QByteArray &converterOutput)
{
    if (converterOutput.size() > maximumInputSize)
        throw unreadable();
    // A byte-order mark stays in the text: nothing but the head block may change.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(converterOutput);
    if (decoder.hasError())
        throw unreadable();
    const qsizetype head = findAsciiCaseless(text, QLatin1StringView("<head>"));
    if (head < 0)
        throw unreadable();
    if (findAsciiCaseless(text, QLatin1StringView("<body")) < 0)
        throw unreadable();
    text.insert(head + 6, headBlock());
    return text;
}
