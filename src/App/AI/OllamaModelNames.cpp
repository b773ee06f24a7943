/*
 * Compares model names in one canonical form, so "Foo" and "foo:latest" match while "foo:v2" does
 * not; an empty name matches only another empty or blank name.
 */
#include "App/AI/OllamaModelNames.h"

#include <algorithm>

namespace OllamaModelNames {

QString canonical(const QString &name)
{
    const QString trimmed = name.trimmed().toLower();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(':')))
        return trimmed;
    return trimmed + QLatin1String(":latest");
}

bool contains(const QStringList &names, const QString &model)
{
    const QString wanted = canonical(model);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) { return canonical(name) == wanted; });
}

}
