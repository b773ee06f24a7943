#pragma once

#include "App/Preview/FileMetadataSummary.h"
#include "App/Preview/PreviewFileDetailItem.h"
#include "Model/SearchResult.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

// The small facts about a file that the preview header shows and "Copy File Info" copies,
// and the two counts that complete a file's metadata. The texts are pure functions of their
// arguments; the counts read the file on FileMetadataExecutor and never fail.
namespace PreviewFileInfo {

// "1 slide" or "<n> slides" when there is a slide count (0 included), else "1 page" or
// "<n> pages" from the page count, else nothing.
std::optional<QString> structureLabel(const FileMetadataSummary &metadata, std::optional<qint64> slideCount);

// Path (when asked for), Title (unless it is exactly the file name), Subject, Keywords,
// Tags and Comment, each only when it has a value.
QList<PreviewFileDetailItem> detailItems(const SearchResult &result, const FileMetadataSummary &metadata,
                                         bool includePath);

// The header's wording of a detail row: its label as shown, and the help text beside it.
QString detailDisplayLabel(const QString &label);
QString detailHelpText(const QString &label);

// A byte count as the file manager writes it (decimal units, "1.2 MB").
QString formattedSize(qint64 size);
// A date with the shortened time of the person's locale: the month in words ("January 5,
// 2024 at 3:41 PM"), or with the month's name abbreviated ("Jan 5, 2024, 3:41 PM"). Neither
// names the weekday.
QString formattedLongDate(double secondsSince1970);
QString formattedAbbreviatedDate(double secondsSince1970);

// One fact a line, "Name: …" first and "Path: …" last, with no line feed at the end.
QString copyableInfo(const SearchResult &result, const FileMetadataSummary &metadata,
                     std::optional<qint64> slideCount);

// The number of slide parts of a .pptx file (any letter case); nothing for every other
// type and for a file the archive reader refuses.
QCoro::Task<std::optional<qint64>> presentationSlideCount(SearchResult result);

// existing when there is one; else, for a PDF, its page count when it opens; else nothing.
QCoro::Task<std::optional<qint64>> fallbackPageCount(SearchResult result, std::optional<qint64> existing);

}
