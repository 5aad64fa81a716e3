/*
 * Reads the command line in two passes. Split takes argv apart into RawArguments without judging
 * the values. ParseCommandLine then checks those values against the implementation request, the
 * target names and the task table, and returns the first fault it finds. The implementation
 * request is looked at before argv, so asking for the list, or naming a bad implementation, wins
 * over anything on the command line. AnswerWithoutConverting then prints the answers that need no
 * conversion.
 */
#include "cli/CommandLine.h"

#include "cli/blocks/Implementation.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

// The arguments as given, before any is checked.
struct RawArguments {
    bool help = false;
    bool version = false;
    // These views point into argv, which lasts for the whole run.
    std::optional<std::string_view> task;
    std::optional<std::string_view> target;
    std::optional<std::string_view> codePage;
};

// Takes "--name value" and "--name=value" where argument starts with name; false for another
// argument or a missing value.
bool TakeValue(int argc, char** argv, int& i, std::string_view name,
               std::optional<std::string_view>& value)
{
    const std::string_view argument = argv[i];
    // For a bare name the value is the next argument, and i moves past it so that Split does not
    // take it as the task. A bare name in the last position returns false, which Split reports as
    // MissingValue.
    if (argument == name) {
        if (i + 1 >= argc)
            return false;
        value = argv[++i];
        return true;
    }
    // Otherwise Split's check guarantees that '=' follows the name, and the value is everything
    // after it, so "--target=" gives an empty value rather than a missing one.
    value = argument.substr(name.size() + 1);
    return true;
}

std::variant<RawArguments, Fault> Split(int argc, char** argv)
{
    RawArguments raw;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Matches only the exact name or the name followed by '=', so "--targets" is not taken as
        // --target and ends up as an unknown argument.
        const auto named = [&](std::string_view name) {
            return argument == name ||
                   (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
                    argument[name.size()] == '=');
        };
        // Help and version only set flags and the loop goes on, so a bad argument later on still
        // produces a fault.
        if (argument == "--help" || argument == "-h") {
            raw.help = true;
        } else if (argument == "--version") {
            raw.version = true;
        } else if (named("--target")) {
            if (!TakeValue(argc, argv, i, "--target", raw.target))
                return Fault{FaultKind::MissingValue, "--target"};
        } else if (named("--codepage")) {
            if (!TakeValue(argc, argv, i, "--codepage", raw.codePage))
                return Fault{FaultKind::MissingValue, "--codepage"};
        } else if (argument.rfind("-", 0) == 0 || raw.task) {
            return Fault{FaultKind::UnknownArgument, std::string(argument)};
        } else {
            raw.task = argument;
        }
    }
    return raw;
}

}  // namespace

std::variant<CommandLine, Fault> ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    // The request comes from the environment and is judged before argv, so a List request returns
    // the list even without a task.
    switch (const ImplementationRequest request = RequestedImplementation(); request.kind) {
    case ImplementationRequest::Kind::List:
        line.action = CommandLine::Action::ListImplementations;
        return line;
    case ImplementationRequest::Kind::Unknown:
        return Fault{FaultKind::UnknownImplementation, std::string(request.value)};
    case ImplementationRequest::Kind::Unavailable:
        return Fault{FaultKind::UnavailableImplementation, std::string(request.value)};
    case ImplementationRequest::Kind::Best:
    case ImplementationRequest::Kind::Named:
        break;
    }

    auto split = Split(argc, argv);
    if (const Fault* fault = std::get_if<Fault>(&split))
        return *fault;
    const RawArguments& raw = std::get<RawArguments>(split);
    if (raw.help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (raw.version) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (!raw.task)
        return Fault{FaultKind::NoTask, {}};
    // The target is checked before the task, so when both are unknown the fault reported is the
    // target's.
    if (raw.target) {
        const auto target = ParseTarget(*raw.target);
        if (!target)
            return Fault{FaultKind::UnknownTarget, std::string(*raw.target)};
        line.target = *target;
        line.targetGiven = true;
    }
    line.task = TaskNamed(*raw.task);
    if (line.task == nullptr)
        return Fault{FaultKind::UnknownTask, std::string(*raw.task)};
    // Giving --target to a task that does not take one is a fault, even when the value is all.
    if (line.targetGiven && !line.task->takesTarget)
        return Fault{FaultKind::TargetNotTaken, {}};
    // The code page is passed on unchecked.
    line.codePage = raw.codePage;
    return line;
}

bool AnswerWithoutConverting(const CommandLine& line, const char* version)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(Usage().c_str(), stdout);
        return true;
    case CommandLine::Action::Version:
        std::printf("kestrino-conv %s\n", version);
        return true;
    case CommandLine::Action::ListImplementations:
        std::fputs(ImplementationList().c_str(), stdout);
        return true;
    case CommandLine::Action::Convert:
        break;
    }
    // Only Convert reaches this point.
    return false;
}

}  // namespace cli
