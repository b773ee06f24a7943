#pragma once

struct AISearchIntent;

// Whether a model may rewrite a request's wording: it reads as a sentence, names at least
// three terms, is not a Boolean query the person typed, and has a term that is not
// already a required quoted clause, so something is left to rephrase.
namespace AISearchRelatedWording {

bool isEligible(const AISearchIntent &intent);

}
