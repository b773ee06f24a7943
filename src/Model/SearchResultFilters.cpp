#include "Model/SearchResultFilters.h"

#include "Model/PathCanonicalizer.h"

#include <QSet>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Terms compare without regard to case or to the Unicode spelling of a character.
QString comparisonKey(const QString &text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

// Keeps each term once, trimmed, in the spelling and position of its first occurrence;
// blank terms go.
QStringList orderedUnique(const QStringList &first, const QStringList &second)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QStringList *list : {&first, &second}) {
        for (const QString &element : *list) {
            const QString trimmed = element.trimmed();
            if (trimmed.isEmpty())
                continue;
            if (seen.contains(comparisonKey(trimmed)))
                continue;
            seen.insert(comparisonKey(trimmed));
            kept.append(trimmed);
        }
    }
    return kept;
}

// Lower-cased and composed, so duplicates collapse; std::u32string orders by code point.
std::set<std::u32string> typeSet(const QStringList &types)
{
    std::set<std::u32string> set;
    for (const QString &type : types)
        set.insert(comparisonKey(type).toStdU32String());
    return set;
}

QStringList toList(const std::set<std::u32string> &set)
{
    QStringList list;
    list.reserve(qsizetype(set.size()));
    for (const std::u32string &type : set)
        list.append(QString::fromStdU32String(type));
    return list;
}

// One side that restricts nothing leaves the other side's restriction; two restrictions
// leave the types both permit, or a type no document has when they permit none in common.
QStringList mergedTypes(const QStringList &first, const QStringList &second)
{
    const std::set<std::u32string> a = typeSet(first);
    const std::set<std::u32string> b = typeSet(second);
    if (a.empty())
        return toList(b);
    if (b.empty())
        return toList(a);
    std::set<std::u32string> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(common, common.end()));
    if (common.empty())
        return {SearchResultFilters::noMatchingFileType()};
    return toList(common);
}

std::optional<QString> mergedPrefix(const std::optional<QString> &receiver, const std::optional<QString> &argument)
{
    // An empty prefix restricts nothing (see isEmpty), so it gives way to the other side.
    if (!receiver || receiver->isEmpty())
        return argument ? argument : receiver;
    if (!argument || argument->isEmpty())
        return receiver;
    // Containment by path component: "/x/foobar" does not lie under "/x/foo", which a
    // plain text prefix test would claim.
    if (PathCanonicalizer::contains(*receiver, *argument))
        return receiver;
    if (PathCanonicalizer::contains(*argument, *receiver))
        return argument;
    // Two folders side by side have no document in common; keeping either one would widen
    // the search beyond what the other side asked for.
    return SearchResultFilters::noMatchingPath();
}

} // namespace

bool SearchResultFilters::isEmpty() const
{
    return fileNameTerms.isEmpty() && typeFilters.isEmpty() && allowedFileTypes.isEmpty() && pathTerms.isEmpty()
        && excludedFileTypes.isEmpty() && !dateFrom && !dateTo && (!rootPathPrefix || rootPathPrefix->isEmpty());
}

SearchResultFilters SearchResultFilters::merged(const SearchResultFilters &other) const
{
    SearchResultFilters result;
    result.fileNameTerms = orderedUnique(fileNameTerms, other.fileNameTerms);
    result.pathTerms = orderedUnique(pathTerms, other.pathTerms);
    result.excludedFileTypes = orderedUnique(excludedFileTypes, other.excludedFileTypes);
    if (dateFrom && other.dateFrom)
        result.dateFrom = std::max(*dateFrom, *other.dateFrom);
    else
        result.dateFrom = dateFrom ? dateFrom : other.dateFrom;
    if (dateTo && other.dateTo)
        result.dateTo = std::min(*dateTo, *other.dateTo);
    else
        result.dateTo = dateTo ? dateTo : other.dateTo;
    result.typeFilters = mergedTypes(typeFilters, other.typeFilters);
    result.allowedFileTypes = mergedTypes(allowedFileTypes, other.allowedFileTypes);
    result.rootPathPrefix = mergedPrefix(rootPathPrefix, other.rootPathPrefix);
    return result;
}
