#pragma once

#include "cli/Exit.h"
#include "cli/TaskTable.h"

#include <optional>
#include <string_view>
#include <variant>

// The command line of kestrino-conv, read once for both programs: the raw arguments are taken
// apart first, then checked against the task table. The code page is checked by kestrino-conv-qt,
// which alone converts with it.
namespace cli {

struct CommandLine {
    enum class Action { Convert, Help, Version, ListImplementations } action = Action::Convert;
    const Task* task = nullptr;
    Target target = Target::All;
    bool targetGiven = false;
    std::optional<std::string_view> codePage;
};

// What argv asks for (and KESTRINO_CONV_IMPLEMENTATION, which may ask for the list), or the
// fault of the first thing wrong.
std::variant<CommandLine, Fault> ParseCommandLine(int argc, char** argv);

// Answers on standard output what converts nothing (--help, --version, the implementation list);
// false where the line asks for a conversion, which each program runs in its own way.
bool AnswerWithoutConverting(const CommandLine& line, const char* version);

}  // namespace cli
