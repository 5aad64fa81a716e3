#pragma once

#include "cli/TaskConversions.h"
#include "cli/TextStream.h"

#include <memory>
#include <string_view>

namespace cli {

// The stream for a task, converting through the library.
std::unique_ptr<TextStream> TextStreamFor(const Task& task, Target target);
// The same by the task's name; nullptr for an unknown name.
std::unique_ptr<TextStream> TextStreamFor(std::string_view task, Target target);

}  // namespace cli
