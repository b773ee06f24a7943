/*
 * Lambdas that forward to VeltoraAppModel::makeLive and VeltoraAppModel::start.
 */
#include "App/Shell/VeltoraStartup.h"

#include "App/AppModel/VeltoraAppModel.h"

VeltoraStartup::ModelFactory VeltoraStartup::liveFactory(AppPreferences &preferences)
{
    // Captures by reference: the preferences must outlive the factory.
    return [&preferences] { return VeltoraAppModel::makeLive(preferences); };
}

VeltoraStartup::ModelStarter VeltoraStartup::liveStarter()
{
    return [](VeltoraAppModel &model) { return model.start(); };
}
