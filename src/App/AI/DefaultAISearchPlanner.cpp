/*
 * Builds the application's planner: a composite with the local-model planner as its primary, the
 * heuristic planner as its fallback, and primaryTimeout as the model's deadline.
 */
#include "App/AI/DefaultAISearchPlanner.h"

#include "App/AI/CompositeAISearchPlanner.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/AI/LocalModelAISearchPlanner.h"

namespace DefaultAISearchPlanner {

std::shared_ptr<CompositeAISearchPlanner> make(std::shared_ptr<const OllamaClient> client,
                                               std::shared_ptr<const PlannerModelAvailability> availability)
{
    return std::make_shared<CompositeAISearchPlanner>(
        std::make_shared<LocalModelAISearchPlanner>(std::move(client), std::move(availability)),
        std::make_shared<HeuristicAISearchPlanner>(), primaryTimeout);
}

}
