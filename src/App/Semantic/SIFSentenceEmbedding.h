#pragma once

#include "App/Semantic/SentenceEmbedding.h"
#include "App/Semantic/WordVectorTable.h"

#include <memory>
#include <mutex>

// The built-in English sentence embedding: the smooth-inverse-frequency (SIF) weighted
// mean of the vectors of a text's known words, with the vocabulary's common component
// removed. Words are ICU word-break segments of letters, numbers or ideographs, looked up
// as written, so the caller lower-cases, and failing that with case and diacritics folded;
// a segment the vocabulary lacks counts by its parts between apostrophes. A text without
// a known word has no vector. The word vectors are mapped on first use, so creating the
// embedding costs one header read.
class SIFSentenceEmbedding final : public SentenceEmbedding {
public:
    // None when the resource at path is missing or damaged.
    static std::shared_ptr<const SIFSentenceEmbedding> english(const QString &path = WordVectorTable::resourcePath());

    int dimension() const override { return m_dimension; }
    std::optional<std::vector<double>> vector(const QString &text) const override;

private:
    SIFSentenceEmbedding(QString path, int dimension);
    // The mapped table; none when the file went away since the embedding was created.
    std::shared_ptr<const WordVectorTable> table() const;

    QString m_path;
    int m_dimension;
    mutable std::once_flag m_mapped;
    mutable std::shared_ptr<const WordVectorTable> m_table;
};
