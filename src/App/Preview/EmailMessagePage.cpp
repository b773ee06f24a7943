/*
 * Builds a preview page for a mail message file. extractEmailHTML checks the size, reads the
 * bytes, looks up header fields through readMetadataHeader and asks the message extractor for the
 * HTML body. wrapEmailHTML puts a header block above any body found. Without a body,
 * plainTextFallback builds the page from the header alone. Either page then receives the preview's
 * content-security policy, and header values are HTML-escaped before they enter the markup.
 */
#include "EmailMessagePage.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "Extractors/FileContents.h"
#include "Extractors/OlkMessageExtractor.h"
#include "Model/ExtractionError.h"
#include "Model/MaroviError.h"
#include "Support/CancellationToken.h"

#include <QFileInfo>

namespace EmailMessagePage {
namespace {

QString dateLine(const Header &header)
{
    // An empty date drops the whole Date line instead of showing an empty label.
    if (header.dateSent.isEmpty())
        return QString();
    return QStringLiteral("<div><strong>Date:</strong> ") + escaped(header.dateSent) + QStringLiteral("</div>");
}

QString headerBlock(const Header &header)
{
    return QStringLiteral("<div style=\"font-family: sans-serif; padding: 16px 20px; margin-bottom: 8px; "
                          "border-bottom: 1px solid #e0e0e0; background: #fafafa;\">\n<div style=\"font-size: "
                          "16px; font-weight: 600; margin-bottom: 6px; color: #222;\">")
        + escaped(header.subject)
        + QStringLiteral("</div>\n<div style=\"font-size: 13px; color: #555; line-height: 1.6;\">\n"
                         "<div><strong>From:</strong> ")
        + escaped(header.sender) + QStringLiteral("</div>\n<div><strong>To:</strong> ") + escaped(header.recipients)
        + QStringLiteral("</div>\n") + dateLine(header) + QStringLiteral("\n</div>\n</div>");
}

}

QString escaped(const QString &value)
{
    QString text = value;
    // The ampersand is replaced first. If it came later, each new entity's '&' would be escaped
    // again, turning "<" into "&amp;lt;". Single quotes stay as they are, so these values fit
    // element text and double-quoted attributes only.
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
}

QString extractEmailHTML(const QString &path, const CancellationToken &token)
{
    // Cancellation is checked around each costly step: before the size check, after the read and
    // after the header lookup.
    token.throwIfCancelled();
    const ExtractionError tooLarge(QStringLiteral("This message is too large to preview."));
    if (QFileInfo(path).size() > largestMessageFile)
        throw tooLarge;
    // One byte more than the limit tells a file at the limit from a longer one, so a file that
    // grew since it was measured is still never read past it.
    const QByteArray bytes = FileContents::readPrefix(path, largestMessageFile + 1);
    if (bytes.size() > largestMessageFile)
        throw tooLarge;
    token.throwIfCancelled();
    // A missing header is not an error; the body alone still makes a page.
    const std::optional<Header> header = readMetadataHeader(path, token);
    token.throwIfCancelled();
    // The message's own HTML is the sender's: the page carries the converted pages' policy, so
    // nothing in it loads or runs whatever the web view's own filters let through.
    if (const std::optional<QString> body = OlkMessageExtractor::bodyHTML(bytes))
        return DocumentPreviewHTML::withContentSecurityPolicy(wrapEmailHTML(header, *body));
    // With a header but no body, the header's preview text stands in for the message.
    if (header)
        return DocumentPreviewHTML::withContentSecurityPolicy(plainTextFallback(*header));
    // With neither a body nor a header there is nothing to show, so extraction fails.
    throw ExtractionError(QStringLiteral("Could not extract email content from this file."));
}

std::optional<Header> readMetadataHeader(const QString &path, const CancellationToken &token)
{
    try {
        const std::optional<OlkMessageExtractor::DatabaseHeader> found = OlkMessageExtractor::databaseHeader(path, token);
        if (!found)
            return std::nullopt;
        // The fields are copied in Header's declared order: subject, sender, recipients, date
        // sent, preview.
        return Header {found->subject, found->sender, found->recipients, found->dateSent, found->preview};
    } catch (const MaroviError &) {
        // Without the module that reads Outlook's database the body still shows, without header.
        return std::nullopt;
    }
}

QString wrapEmailHTML(const std::optional<Header> &header, const QString &body)
{
    const QString block = header ? headerBlock(*header) : QString();
    // The search ignores case, so "<BODY" matches too. The block goes right after the tag's
    // closing '>'. For example, "<body class=x>Hi" gets the block between "<body class=x>" and
    // "Hi".
    const qsizetype bodyTag = body.indexOf(QLatin1StringView("<body"), 0, Qt::CaseInsensitive);
    if (bodyTag >= 0) {
        const qsizetype tagEnd = body.indexOf(u'>', bodyTag);
        if (tagEnd >= 0) {
            QString page = body;
            return page.insert(tagEnd + 1, block);
        }
    }
    // A fragment with no body tag, or with one that never closes, is placed in a complete page of
    // its own, inside a padded div below the block.
    return QStringLiteral("<html><head>\n<meta charset=\"utf-8\">\n<style>body { font-family: sans-serif; margin: 0; "
                          "padding: 0; background: #fff; }</style>\n</head><body>\n")
        + block + QStringLiteral("\n<div style=\"padding: 16px 20px;\">") + body
        + QStringLiteral("</div>\n</body></html>");
}

QString plainTextFallback(const Header &header)
{
    // pre-wrap keeps the preview's line breaks, since the preview is escaped plain text, not
    // markup.
    return QStringLiteral("<html><head>\n<meta charset=\"utf-8\">\n<style>body { font-family: sans-serif; margin: 0; "
                          "padding: 0; background: #fff; color: #222; }</style>\n</head><body>\n<div style=\"padding: "
                          "20px;\">\n<div style=\"font-size: 18px; font-weight: 600; margin-bottom: 12px;\">")
        + escaped(header.subject)
        + QStringLiteral("</div>\n<div style=\"font-size: 13px; color: #555; line-height: 1.8; margin-bottom: "
                         "16px;\">\n<div><strong>From:</strong> ")
        + escaped(header.sender) + QStringLiteral("</div>\n<div><strong>To:</strong> ") + escaped(header.recipients)
        + QStringLiteral("</div>\n") + dateLine(header)
        + QStringLiteral("\n</div>\n<div style=\"font-size: 14px; line-height: 1.6; white-space: pre-wrap; color: "
                         "#333;\">")
        + escaped(header.preview) + QStringLiteral("</div>\n</div>\n</body></html>");
}

}
