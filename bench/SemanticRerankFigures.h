#pragma once

#include <QStringList>

// The semantic re-rank of the first page of a few bench queries over a built archive, with
// the built-in provider: first cold (no stored passage vectors of that provider), then
// warm. marovi-semantic-bench rerank --data DIR [--rounds N]. It clears and writes the
// archive's stored vectors, so DIR must hold a copy.
namespace SemanticRerankFigures {

int run(const QStringList &arguments);

}
