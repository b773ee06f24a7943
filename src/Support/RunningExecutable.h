#pragma once

#include <QString>

// Where the running program lives, for finding what the build installs beside it (the
// worker, extractor modules, converters).
namespace RunningExecutable {

// The absolute folder of the running executable; empty when the system does not say.
QString folder();

}
