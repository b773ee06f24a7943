#pragma once

class QImage;

// The frame laid on white paper when it has an alpha channel, as a viewer shows it,
// otherwise the frame itself: transparent pixels would turn black in the recogniser's grey
// copy and swallow dark text. For the image modules.
QImage flattenedOntoWhite(const QImage &frame);
