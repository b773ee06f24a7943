#pragma once

#include "PreviewNavigationAction.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// What the pane hands a web preview on each of its updates.
struct WebPreviewInput {
    // The file shown; a new one loads its page, the same one never reloads.
    QUrl url;
    // The text of the find field.
    QString searchQuery;
    // The search's highlight terms as the search gave them, before cleaning.
    QStringList highlightTerms;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::restart;
    // Grows with every navigation command; a value not seen before carries out navigationAction once.
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
};
