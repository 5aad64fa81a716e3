#pragma once

#include "cli/TaskTable.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace cli {

using Conversion = std::function<QString(const QString&)>;

// The library operation a task runs.
Conversion ConversionFor(const Task& task, Target target);
// The same by the task's name; nullopt for an unknown name.
std::optional<Conversion> ConversionFor(std::string_view task, Target target);

// For the tasks that convert one character at a time, what each character but the first of the
// whole text becomes, and what the first becomes where that differs (nullopt where not).
std::optional<Conversion> CharConversionFor(const Task& task, Target target);
std::optional<Conversion> FirstCharConversionFor(const Task& task);

}  // namespace cli
