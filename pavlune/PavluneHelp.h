#pragma once

#include "appsupport/HelpWindow.h"

namespace pavlune {

// Pavlune's help pages: context 1 the overview, 6 the general settings, 7 the task types.
appsupport::HelpBook PavluneHelpBook();

}  // namespace pavlune
