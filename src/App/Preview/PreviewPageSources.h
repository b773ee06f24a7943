#pragma once

#include "PreviewPageRequest.h"

// Where the formatted previews get their pages. An empty source stands for the
// application's own cache of that kind.
struct PreviewPageSources {
    PreviewPageRequest::Source presentations;
    PreviewPageRequest::Source wordDocuments;
    PreviewPageRequest::Source wordPerfect;
};
