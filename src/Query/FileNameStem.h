#pragma once

#include <QStringView>

// A file name without its last path extension: "Engagement Letter.docx" gives
// "Engagement Letter". A leading dot starts a hidden name, not an extension, so
// ".profile" stays whole.
QStringView fileNameStem(QStringView fileName);
