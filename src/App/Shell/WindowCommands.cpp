/*
 * Only a constructor; the commands are signals and hold no state.
 */
#include "App/Shell/WindowCommands.h"

WindowCommands::WindowCommands(QObject *parent)
    : QObject(parent)
{
}
