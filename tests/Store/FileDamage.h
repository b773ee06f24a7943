#pragma once

#include <QString>
#include <QtGlobal>

// Overwrites bytes of a file in place with deterministic noise, as a failing disk or a
// stray writer would. Fails the current test when the file cannot be written.
void overwriteWithGarbage(const QString &path, qint64 offset, qint64 length);
