#pragma once

#include "cli/TaskConversions.h"
#include "cli/TextStream.h"

#include <memory>
#include <string_view>

namespace cli {

// The stream for a task, converting through the library; nullptr for an unknown task name.
std::unique_ptr<TextStream> TextStreamFor(std::string_view task, Target target);

}  // namespace cli
