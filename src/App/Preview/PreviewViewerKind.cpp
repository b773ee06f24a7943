/*
 * Chooses the viewer kind from the lowercased file type by testing in a fixed order. The sandbox
 * flag can send presentations to the text viewer, and the web-pages flag can do the same for
 * Outlook messages.
 */
#include "PreviewViewerKind.h"

PreviewViewerKind PreviewViewerKinds::forFileType(const QString &fileType, bool sandboxed, bool webPagesAllowed)
{
    const QString type = fileType.toLower();
    if (type == u"pdf")
        return PreviewViewerKind::pdf;
    // The sandboxed build cannot run the presentation converter, so it shows their text.
    if ((type == u"ppt" || type == u"pptx") && !sandboxed)
        return PreviewViewerKind::presentation;
    // When web pages are not allowed, an Outlook message falls through to the text viewer.
    if (type == u"olk15message" && webPagesAllowed)
        return PreviewViewerKind::email;
    if (type == u"wpd")
        return PreviewViewerKind::wordPerfect;
    if (type == u"doc" || type == u"docx")
        return PreviewViewerKind::wordDocument;
    return PreviewViewerKind::text;
}
