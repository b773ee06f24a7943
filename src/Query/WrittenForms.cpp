/*
 * Finds, in one tokenizer pass, the written forms of one index term with their counts, and picks
 * the form closest in spelling to a typed word.
 */
#include "Query/WrittenForms.h"

#include "Query/IndexTokenizer.h"
#include "Query/SpellingDistance.h"

namespace WrittenForms {

QList<Form> of(QByteArrayView term, QByteArrayView text, bool whole)
{
    QList<Form> forms;
    IndexTokenizer::visitTerms(text, [&](QByteArrayView made, int start, int end) {
        // When the text is cut short, a word ending at its last byte may be cut too, so it is
        // skipped.
        if (made != term || (!whole && end >= text.size()))
            return;
        const QString word = QString::fromUtf8(text.sliced(start, end - start)).toLower();
        // A linear search over the forms found so far merges repeats once they are lower-cased.
        for (Form &form : forms) {
            if (form.word == word) {
                ++form.count;
                return;
            }
        }
        forms.append({word, 1});
    });
    return forms;
}

std::optional<QString> nearest(const QString &typedWord, const QList<Form> &forms)
{
    const QString typed = typedWord.toLower();
    const Form *best = nullptr;
    int bestDistance = 0;
    for (const Form &form : forms) {
        const int distance = SpellingDistance::distance(typed, form.word);
        // Strict comparisons keep the earlier form on a full tie, and an empty list gives none.
        if (!best || distance < bestDistance || (distance == bestDistance && form.count > best->count)) {
            best = &form;
            bestDistance = distance;
        }
    }
    return best ? std::optional<QString>(best->word) : std::nullopt;
}

}
