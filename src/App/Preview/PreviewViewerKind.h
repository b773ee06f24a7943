#pragma once

#include <QString>

// The viewer the preview pane builds for a result, chosen by its file type alone.
enum class PreviewViewerKind { pdf, presentation, email, wordPerfect, wordDocument, text };

namespace PreviewViewerKinds {

// The first that applies: "pdf"; a presentation outside the sandboxed build; an Outlook
// message where web pages are allowed; WordPerfect; Word; and the text viewer for
// everything else. Letter case does not count.
PreviewViewerKind forFileType(const QString &fileType, bool sandboxed, bool webPagesAllowed = true);

}
