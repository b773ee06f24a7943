#pragma once

#include <QString>
#include <QStringList>

// How model names compare: Ollama lists every model with a tag ("nomic-embed-text:latest"),
// while a person usually types the name alone.
namespace OllamaModelNames {

// Trimmed and lower-cased; a name without a tag gets ":latest", an empty name stays empty.
QString canonical(const QString &name);

// True when a listed name and model are equal in canonical form.
bool contains(const QStringList &names, const QString &model);

}
