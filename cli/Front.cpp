// kestrino-conv: the tasks that convert one character at a time, with the tables written out for
// them when the program was built, so that a run neither loads Qt nor asks the library about
// every character first; it starts about as fast as cat. Every other task or option goes on to
// kestrino-conv-qt, which does all of them through the library, with the same arguments and
// standard input untouched.

#include "cli/CharTables.h"
#include "cli/CommandLine.h"
#include "cli/Exit.h"
#include "cli/LargeHeap.h"
#include "cli/TextStream.h"
#include "cli/Utf8CharMap.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>

namespace {

// Runs kestrino-conv-qt, from where the build and the package place it beside this program.
cli::Fault HandOn(char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv[0]);
    path = path.substr(0, path.rfind('/') + 1) + KESTRINO_CONV_QT_PATH;
    argv[0] = path.data();
    ::execv(path.c_str(), argv);
    return cli::Fault{cli::FaultKind::CannotHandOn, path, errno};
}

// The built-in table of a task and target; none for the tasks the library runs.
const cli::CharTable* TableFor(const cli::Task& task, cli::Target target)
{
    for (const cli::CharTable& table : cli::CharTables())
        if (table.task == task.name && table.target == target)
            return &table;
    return nullptr;
}

// The run a checked command line asks for, to its fault if any.
std::optional<cli::Fault> Run(const cli::CommandLine& line, char** argv)
{
    if (cli::AnswerWithoutConverting(line, KESTRINO_CONV_VERSION))
        return std::nullopt;
    // A code page is checked, and used, by kestrino-conv-qt.
    const cli::CharTable* const table = line.codePage ? nullptr : TableFor(*line.task, line.target);
    if (table == nullptr)
        return HandOn(argv);

    // The tables, the pieces and their conversions come from one small heap region reused for
    // every piece.
    cli::PrepareLargeHeap(std::size_t(8) << 20);
    const auto map = std::make_shared<const cli::Utf8CharMap>(
        cli::CharChanges{table->changes, table->joins, {}});
    cli::CharMapStream::First first;
    if (table->hasFirst) {
        first = [firstMap = std::make_shared<const cli::Utf8CharMap>(
                     cli::CharChanges{table->firstChanges, table->firstJoins, {}})](
                    std::string_view character, cli::Utf8Output& out) {
            char* end = out.Reserve(character.size() * cli::Utf8CharMap::MaxGrowth);
            firstMap->Apply(character, true, end);
            out.Commit(end);
        };
    }
    cli::CharMapStream stream(map, std::move(first));
    return cli::ConvertStandardStreams(stream);
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is told by write, see Finish
    const auto parsed = cli::ParseCommandLine(argc, argv);
    if (const cli::Fault* fault = std::get_if<cli::Fault>(&parsed))
        return cli::Finish(fault);
    const std::optional<cli::Fault> fault = Run(std::get<cli::CommandLine>(parsed), argv);
    return cli::Finish(fault ? &*fault : nullptr);
}
