// kestrino-conv-qt: every conversion of the library as a pipe filter, behind kestrino-conv, which
// runs the tasks of one character at a time itself and hands everything else on to this program
// with its arguments and standard input as they came. All of standard input is one UTF-8 text,
// converted as a stream: the result is that of converting the whole text, in memory that does
// not grow with it. A fault (input that is not UTF-8, a bad escape) ends the run with exit
// status 1 and its place in the whole input; what was converted before it has been written, as
// with iconv and nkf.

#include "cli/CommandLine.h"
#include "cli/Exit.h"
#include "cli/LargeHeap.h"
#include "cli/TaskStreams.h"
#include "cli/TextStream.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace {

// The run a checked command line asks for, to its fault if any.
std::optional<cli::Fault> Run(const cli::CommandLine& line)
{
    if (cli::AnswerWithoutConverting(line, KESTRINO_CONV_VERSION))
        return std::nullopt;
    if (line.codePage) {
        const std::string_view text = *line.codePage;
        unsigned codePage = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), codePage);
        if (error != std::errc() || end != text.data() + text.size() || codePage == 0 ||
            !platform::IsSupportedCodePage(codePage))
            return cli::Fault{cli::FaultKind::UnsupportedCodePage, std::string(text)};
        platform::SetSystemCodePage(codePage);
    }
    // The tables of a task, the pieces and their conversions come from one small heap region
    // reused for every piece.
    cli::PrepareLargeHeap(std::size_t(8) << 20);
    const auto stream = cli::TextStreamFor(*line.task, line.target);
    try {
        return cli::ConvertStandardStreams(*stream);
    } catch (const platform::Exception& error) {
        return cli::Fault{cli::FaultKind::Conversion, error.Message().toStdString()};
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is told by write, see Finish
    const auto parsed = cli::ParseCommandLine(argc, argv);
    if (const cli::Fault* fault = std::get_if<cli::Fault>(&parsed))
        return cli::Finish(fault);
    const std::optional<cli::Fault> fault = Run(std::get<cli::CommandLine>(parsed));
    return cli::Finish(fault ? &*fault : nullptr);
}
