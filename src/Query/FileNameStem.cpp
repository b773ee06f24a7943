/*
 * Slices at the last dot, so "a.tar.gz" gives "a.tar".
 */
#include "Query/FileNameStem.h"

QStringView fileNameStem(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.first(dot) : fileName;
}
