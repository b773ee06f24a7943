#pragma once

#include <chrono>
#include <memory>

class CompositeAISearchPlanner;
class OllamaClient;
class PlannerModelAvailability;

// The planner the application's search model plans with: the rules' plan first, and
// related wording from the local model chosen in the settings under a deadline of
// primaryTimeout. The chain is the same whether or not a model is chosen: while
// `availability` finds none chosen, installed and local, the rules plan alone, and a
// model chosen later is used from its first successful check on, without a restart.
namespace DefaultAISearchPlanner {

inline constexpr std::chrono::seconds primaryTimeout{4};

std::shared_ptr<CompositeAISearchPlanner> make(std::shared_ptr<const OllamaClient> client,
                                               std::shared_ptr<const PlannerModelAvailability> availability);

}
