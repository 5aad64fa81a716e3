// kestrino-conv-qt: every conversion of the library as a pipe filter, behind kestrino-conv, which
// runs the tasks of one character at a time itself and hands everything else on to this program
// with its arguments and standard input as they came. All of standard input is one UTF-8 text,
// converted as a stream: the result is that of converting the whole text, in memory that does
// not grow with it. A fault (input that is not UTF-8, a bad escape) ends the run with exit
// status 1 and its place in the whole input; what was converted before it has been written, as
// with iconv and nkf.

#include "cli/LargeHeap.h"
#include "cli/TaskConversions.h"
#include "cli/TaskStreams.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void PrintError(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    std::fprintf(stderr, "kestrino-conv: %s\n", bytes.constData());
}

void PrintUsage(std::FILE* stream)
{
    std::fputs("使い方: kestrino-conv TASK [--target all|alpha|digit|alnum] [--codepage N]\n"
               "標準入力の UTF-8 テキストを変換して標準出力に書き出します。\n\n"
               "TASK:\n",
               stream);
    for (const cli::Task& task : cli::Tasks())
        std::fprintf(stream, "  %-20.*s %.*s\n", int(task.name.size()), task.name.data(),
                     int(task.summary.size()), task.summary.data());
    std::fputs(
        "\nオプション:\n"
        "  --target T     fullwidth と halfwidth の対象: all（既定）, alpha, digit, alnum\n"
        "  --codepage N   システムのコードページ（コードページ 0）とみなす番号（例: 932, 65001）\n"
        "  --help         この説明を表示します\n"
        "  --version      バージョンを表示します\n",
        stream);
}

int UsageError(const QString& message)
{
    PrintError(message);
    PrintUsage(stderr);
    return ExitUsage;
}

struct Options {
    std::string_view task;
    std::string_view target;
    std::string_view codePage;
};

// Takes "--name value" and "--name=value"; returns false for a missing value.
bool TakeValue(int argc, char** argv, int& i, std::string_view name, std::string_view& value)
{
    const std::string_view argument = argv[i];
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == '=') {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("kestrino-conv " KESTRINO_CONV_VERSION);
            return 0;
        }
        if (argument.rfind("--target", 0) == 0) {
            if (!TakeValue(argc, argv, i, "--target", options.target))
                return UsageError(QStringLiteral("--target に値がありません"));
        } else if (argument.rfind("--codepage", 0) == 0) {
            if (!TakeValue(argc, argv, i, "--codepage", options.codePage))
                return UsageError(QStringLiteral("--codepage に値がありません"));
        } else if (argument.rfind("-", 0) == 0 || !options.task.empty()) {
            return UsageError(
                QStringLiteral("不明な引数です: %1").arg(QString::fromLocal8Bit(argv[i])));
        } else {
            options.task = argument;
        }
    }
    if (options.task.empty())
        return UsageError(QStringLiteral("TASK を指定してください"));

    cli::Target target = cli::Target::All;
    if (!options.target.empty()) {
        const auto parsed = cli::ParseTarget(options.target);
        if (!parsed)
            return UsageError(
                QStringLiteral("不明な対象です: %1").arg(QString::fromUtf8(options.target)));
        target = *parsed;
        bool takesTarget = false;
        for (const cli::Task& task : cli::Tasks())
            if (task.name == options.task)
                takesTarget = task.takesTarget;
        if (!takesTarget)
            return UsageError(
                QStringLiteral("--target は fullwidth と halfwidth にだけ指定できます"));
    }
    if (!options.codePage.empty()) {
        unsigned codePage = 0;
        const auto [end, error] = std::from_chars(
            options.codePage.data(), options.codePage.data() + options.codePage.size(), codePage);
        if (error != std::errc() || end != options.codePage.data() + options.codePage.size() ||
            codePage == 0 || !platform::IsSupportedCodePage(codePage))
            return UsageError(QStringLiteral("対応していないコードページです: %1")
                                  .arg(QString::fromUtf8(options.codePage)));
        platform::SetSystemCodePage(codePage);
    }
    // The tables of a task, the pieces and their conversions come from one small heap region
    // reused for every piece.
    cli::PrepareLargeHeap(std::size_t(8) << 20);
    const auto stream = cli::TextStreamFor(options.task, target);
    if (!stream)
        return UsageError(
            QStringLiteral("不明な TASK です: %1").arg(QString::fromUtf8(options.task)));
    try {
        return cli::ConvertStandardStreams(*stream);
    } catch (const platform::Exception& error) {
        PrintError(error.Message());
    }
    return ExitFailure;
}
