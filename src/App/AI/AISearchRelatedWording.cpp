/*
 * Decides whether a request leaves a model something to rephrase, from its intent's flags, its
 * terms and its required quoted clauses.
 */
#include "App/AI/AISearchRelatedWording.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchText.h"

namespace {

constexpr qsizetype minimumTerms = 3;

}

namespace AISearchRelatedWording {

bool isEligible(const AISearchIntent &intent)
{
    if (!intent.allowsTopicRewrite || intent.terms.size() < minimumTerms || intent.literalBoolean)
        return false;
    const QSet<QString> required = AISearchText::keySet(intent.requiredClauses);
    for (const QString &term : intent.terms) {
        // A term counts as required only when its straight-quoted, composed form equals a clause's
        // key.
        if (!required.contains(AISearchText::comparisonKey(AISearchText::straightQuoted(term))))
            return true;
    }
    return false;
}

}
