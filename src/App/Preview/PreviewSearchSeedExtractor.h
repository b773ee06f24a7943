#pragma once

#include <QString>

// The word or phrase the preview's find field starts with when a result is selected: the
// search's first highlight term, so the viewer opens on what the person searched for. A
// Boolean query (AND, OR or NOT outside straight quotes) seeds nothing, since no single
// word stands for it; neither does a query the parser rejects.
namespace PreviewSearchSeedExtractor {

QString seed(const QString &query);

}
