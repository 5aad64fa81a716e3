// kestrino-conv: the tasks that convert one character at a time, with the tables written out for
// them when the program was built, so that a run neither loads Qt nor asks the library about
// every character first; it starts about as fast as cat. Every other task or option goes on to
// kestrino-conv-qt, which does all of them through the library, with the same arguments and
// standard input untouched.

#include "cli/CharTables.h"
#include "cli/LargeHeap.h"
#include "cli/TextStream.h"
#include "cli/Utf8CharMap.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Runs kestrino-conv-qt, from where the build and the package place it beside this program.
int HandOn(char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv[0]);
    path = path.substr(0, path.rfind('/') + 1) + KESTRINO_CONV_QT_PATH;
    argv[0] = path.data();
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "kestrino-conv: %s を起動できません: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
}

// The table for `TASK` with at most `--target T` (or `--target=T`); none for anything else.
const cli::CharTable* TableFor(int argc, char** argv)
{
    std::string_view task;
    std::optional<std::string_view> targetName;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--target" && i + 1 < argc && !targetName) {
            targetName = argv[++i];
        } else if (argument.rfind("--target=", 0) == 0 && !targetName) {
            targetName = argument.substr(9);
        } else if (argument.rfind("-", 0) == 0 || !task.empty()) {
            return nullptr;
        } else {
            task = argument;
        }
    }
    const auto target = targetName ? cli::ParseTarget(*targetName) : cli::Target::All;
    if (!target)
        return nullptr;
    for (const cli::CharTable& table : cli::CharTables()) {
        if (table.task != task || table.target != *target)
            continue;
        // A task without targets takes no --target, not even "all".
        bool takesTarget = false;
        for (const cli::Task& known : cli::Tasks())
            if (known.name == task)
                takesTarget = known.takesTarget;
        return !targetName || takesTarget ? &table : nullptr;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("kestrino-conv " KESTRINO_CONV_VERSION);
        return 0;
    }
    // Which block loops run: the list, or one named for a test or a comparison.
    switch (const cli::ImplementationRequest request = cli::RequestedImplementation();
            request.kind) {
    case cli::ImplementationRequest::Kind::List:
        std::fputs(cli::ImplementationList().c_str(), stdout);
        return 0;
    case cli::ImplementationRequest::Kind::Unknown:
        std::fprintf(stderr, "kestrino-conv: %s=%.*s: 不明な実装です\n",
                     cli::ImplementationVariable, int(request.value.size()), request.value.data());
        return 2;
    case cli::ImplementationRequest::Kind::Unavailable:
        std::fprintf(stderr, "kestrino-conv: %s=%.*s: この処理装置では使えません\n",
                     cli::ImplementationVariable, int(request.value.size()), request.value.data());
        return 2;
    case cli::ImplementationRequest::Kind::Best:
    case cli::ImplementationRequest::Kind::Named:
        break;
    }
    const cli::CharTable* const table = TableFor(argc, argv);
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
