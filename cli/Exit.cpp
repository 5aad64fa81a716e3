/*
 * Turns a Fault into a message on standard error and an exit status, and builds the usage text
 * from the task table. StatusOf depends on the order of FaultKind: every kind declared before
 * CannotRead gives status 2 and every later kind gives status 1. Finish is the one place where a
 * run ends.
 */
#include "cli/Exit.h"

#include "cli/TaskTable.h"
#include "cli/blocks/Implementation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

ExitStatus StatusOf(FaultKind kind)
{
    // A new FaultKind gets its exit status from where it is declared, before or after CannotRead.
    return kind < FaultKind::CannotRead ? ExitStatus::Usage : ExitStatus::Failure;
}

std::string MessageOf(const Fault& fault)
{
    const std::string& detail = fault.detail;
    // The reason is empty when no errno was recorded.
    const std::string reason = fault.error != 0 ? std::strerror(fault.error) : "";
    // Built for every fault but used only by the implementation kinds, where detail holds the
    // variable's value.
    const std::string variable = std::string(ImplementationVariable) + "=" + detail;
    switch (fault.kind) {
    case FaultKind::NoTask:
        return "TASK を指定してください";
    case FaultKind::UnknownTask:
        return "不明な TASK です: " + detail;
    case FaultKind::UnknownTarget:
        return "不明な対象です: " + detail;
    case FaultKind::TargetNotTaken:
        return "--target は fullwidth と halfwidth にだけ指定できます";
    case FaultKind::MissingValue:
        return detail + " に値がありません";
    case FaultKind::UnknownArgument:
        return "不明な引数です: " + detail;
    case FaultKind::UnsupportedCodePage:
        return "対応していないコードページです: " + detail;
    case FaultKind::UnknownImplementation:
        return variable + ": 不明な実装です";
    case FaultKind::UnavailableImplementation:
        return variable + ": この処理装置では使えません";
    case FaultKind::CannotRead:
        return "標準入力を読み込めません: " + reason;
    case FaultKind::NotUtf8:
        return "入力が UTF-8 ではありません（バイトオフセット " + detail + "）";
    case FaultKind::CannotWrite:
        return "標準出力に書き込めません: " + reason;
    case FaultKind::Conversion:
        return detail;
    case FaultKind::CannotHandOn:
        return detail + " を起動できません: " + reason;
    }
    // Reached only for a value outside the listed enumerators.
    return detail;
}

}  // namespace

std::string Usage()
{
    std::string usage =
        "使い方: kestrino-conv TASK [--target all|alpha|digit|alnum] [--codepage N]\n"
        "標準入力の UTF-8 テキストを変換して標準出力に書き出します。\n\n"
        "TASK:\n";
    for (const Task& task : Tasks()) {
        std::string name(task.name);
        // Names are padded to 20 columns so the summaries line up. A longer name is kept whole,
        // with its summary after a single space.
        name.resize(std::max<std::size_t>(name.size(), 20), ' ');
        usage += "  " + name + " " + std::string(task.summary) + "\n";
    }
    usage +=
        "\nオプション:\n"
        "  --target T     fullwidth と halfwidth の対象: all（既定）, alpha, digit, alnum\n"
        "  --codepage N   システムのコードページ（コードページ 0）とみなす番号（例: 932, 65001）\n"
        "  --help         この説明を表示します\n"
        "  --version      バージョンを表示します\n";
    return usage;
}

int Finish(const Fault* fault)
{
    if (fault == nullptr)
        return int(ExitStatus::Success);
    // SIGPIPE is ignored, so a write to a reader that has gone away fails with EPIPE, and that
    // ends the run with success and no message.
    if (fault->kind == FaultKind::CannotWrite && fault->error == EPIPE)
        return int(ExitStatus::Success);
    std::fprintf(stderr, "kestrino-conv: %s\n", MessageOf(*fault).c_str());
    const ExitStatus status = StatusOf(fault->kind);
    // The implementation faults come from the environment, not from argv, so no usage is printed
    // for them, although the status is still 2.
    if (status == ExitStatus::Usage && fault->kind != FaultKind::UnknownImplementation &&
        fault->kind != FaultKind::UnavailableImplementation)
        std::fputs(Usage().c_str(), stderr);
    return int(status);
}

}  // namespace cli
