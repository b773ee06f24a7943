#pragma once

#include <QSet>
#include <QString>

// The lower-case extensions (without the dot) of the images read by OCR: jpg, jpeg, png,
// tif, tiff, heic. The image extractor reads exactly these, and the "images" file-type
// group is exactly this set, so switching the group on never asks for an image that no
// extractor reads. Built once, never changed.
const QSet<QString> &imageFileExtensions();
