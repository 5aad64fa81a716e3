// Mirabek as a whole program.
//
//   mirabek_bench corpus FILE MB LINES   writes the Japanese test file
//   mirabek_bench start FILE             opens FILE like `mirabek FILE`, and ends as soon as the
//                                        window captioned with the file's name has painted its
//                                        first screen; prints the peak resident memory (VmHWM)
//   mirabek_bench convert FILE           runs every conversion command and its undo on a select-all
//                                        of FILE, next to the library's conversion of the same text
//   mirabek_bench search FILE PATTERN [REGEX]
//                                        loads FILE as Mirabek does and times a search of all its
//                                        lines for PATTERN (with case, without, with kana and width
//                                        folded) and for REGEX (default: PATTERN) as a regular
//                                        expression
//
// scripts/bench times `start` as a whole process next to iconv on the same file, and `search`
// next to grep -c (bench/mirabek_search.py).
#include "appsupport/TApplication.h"
#include "bench/JapaneseCorpus.h"
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "editor/TEditor.h"
#include "mirabek/TFormMain.h"
#include "mirabek/TextSearch.h"
#include "platform/LocaleMapping.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Ends the process once the editor has painted while the caption names the file.
class FirstScreenWatch : public QObject {
public:
    FirstScreenWatch(mirabek::TFormMain& window, QString caption)
        : window_(window), caption_(std::move(caption))
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && window_.windowTitle() == caption_) {
            // After this paint has run to its end.
            QTimer::singleShot(0, [] {
                std::printf("peak_resident_kib %ld\n", PeakResidentKiB());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    mirabek::TFormMain& window_;
    QString caption_;
};

int Start(appsupport::TApplication& application, const QString& file)
{
    mirabek::TFormMain window({file});
    FirstScreenWatch watch(window, QFileInfo(file).fileName() + QStringLiteral(" - Mirabek"));
    window.FEditor->viewport()->installEventFilter(&watch);
    window.show();
    return application.exec();
}

struct Command {
    const char* name;
    QAction* mirabek::TFormMain::*action;
    std::function<QString(const QString&)> library;
    QAction* mirabek::TFormMain::*prepare =
        nullptr;  // run first, untimed, so there is something to undo
};

int Convert(const QString& file)
{
    using namespace TStringConvertFunction;
    using mirabek::TFormMain;
    const auto map = [](std::uint32_t flags) {
        return [flags](const QString& text) { return MapString(text, flags); };
    };
    const Command commands[] = {
        {"hiragana", &TFormMain::ActionConvHira, map(platform::LCMAP_HIRAGANA)},
        {"katakana", &TFormMain::ActionConvKata, map(platform::LCMAP_KATAKANA)},
        {"fullwidth", &TFormMain::ActionConvZen, map(platform::LCMAP_FULLWIDTH)},
        {"halfwidth", &TFormMain::ActionConvHan, map(platform::LCMAP_HALFWIDTH)},
        {"lower", &TFormMain::ActionConvLower, map(platform::LCMAP_LOWERCASE)},
        {"upper", &TFormMain::ActionConvUpper, map(platform::LCMAP_UPPERCASE)},
        {"html-escape", &TFormMain::ActionConvHtmlEscape, &StringUtility::HtmlEscape},
        {"html-unescape", &TFormMain::ActionConvHtmlUnescape, &ConvHtmlUnescape,
         &TFormMain::ActionConvHtmlEscape},
        {"url-escape", &TFormMain::ActionConvUrlEscape, &ConvUrlEscape},
        {"url-unescape", &TFormMain::ActionConvUrlUnescape, &ConvUrlUnescape,
         &TFormMain::ActionConvUrlEscape},
        {"kana-fullwidth", &TFormMain::ActionConvHankakuKana, &StringUtility::ToZenkaku,
         &TFormMain::ActionConvHan},
    };
    TFormMain window;
    window.FEditor->Lines().LoadFromFile(file);
    std::printf("%-15s %10s %10s %10s %9s %9s\n", "command", "command", "undo", "library",
                "cmd/lib", "undo/lib");
    for (const Command& command : commands) {
        if (command.prepare) {
            window.FEditor->SelectAll();
            (window.*command.prepare)->trigger();
        }
        window.FEditor->SelectAll();
        const QString selected = window.FEditor->SelText();
        auto start = Clock::now();
        const QString alone = command.library(selected);
        const double library = MillisecondsSince(start);

        window.FEditor->SelectAll();
        start = Clock::now();
        (window.*command.action)->trigger();
        const double converted = MillisecondsSince(start);
        if (window.FEditor->SelLength() != editor::EditorDocument::InsertedLength(alone))
            std::fprintf(stderr, "%s: the command's result differs from the library's\n",
                         command.name);

        start = Clock::now();
        window.FEditor->Undo();
        const double undone = MillisecondsSince(start);
        if (command.prepare)
            window.FEditor->Undo();
        std::printf("%-15s %8.1f ms %7.1f ms %7.1f ms %9.2f %9.2f\n", command.name, converted,
                    undone, library, converted / library, undone / library);
    }
    window.FEditor->SetModified(false);
    return 0;
}

// Best of three runs of a search over a snapshot of the loaded file, as the find bar runs it.
int Search(const QString& file, const QString& pattern, const QString& regex)
{
    editor::EditorDocument document;
    document.LoadFromFile(file);
    const std::vector<QString> lines = document.LinesSnapshot();
    const double megabytes = static_cast<double>(QFileInfo(file).size()) / 1e6;
    struct Row {
        const char* name;
        QString pattern;
        mirabek::SearchOptions options;
    };
    const Row rows[] = {
        {"Mirabek, match case", pattern, {.matchCase = true}},
        {"Mirabek, ignore case", pattern, {}},
        {"Mirabek, kana and width", pattern, {.ignoreKanaWidth = true}},
        {"Mirabek, regex", regex, {.matchCase = true, .regularExpression = true}},
        {"Mirabek, regex kana and width",
         regex,
         {.matchCase = true, .regularExpression = true, .ignoreKanaWidth = true}},
    };
    for (const Row& row : rows) {
        const mirabek::TextSearch search(row.pattern, row.options);
        if (!search.IsValid()) {
            std::fprintf(stderr, "%s: %s\n", row.name, qPrintable(search.ErrorText()));
            return 1;
        }
        double best = 0;
        std::size_t count = 0;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            count = mirabek::FindAllMatches(lines, search).size();
            const double elapsed = MillisecondsSince(start);
            if (run == 0 || elapsed < best)
                best = elapsed;
        }
        std::printf("%-32s %8.1f ms %8.1f MB/s %10zu matches\n", row.name, best,
                    megabytes / (best / 1000), count);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QStringLiteral("corpus") && argc == 5) {
        const QString written =
            WriteJapaneseCorpus(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]) * 1024 * 1024,
                                std::atoll(argv[4]));
        return written.isEmpty() ? 1 : 0;
    }
    if (mode == QStringLiteral("search") && (argc == 4 || argc == 5)) {
        const QString pattern = QString::fromLocal8Bit(argv[3]);
        return Search(QString::fromLocal8Bit(argv[2]), pattern,
                      argc == 5 ? QString::fromLocal8Bit(argv[4]) : pattern);
    }
    if ((mode != QStringLiteral("start") && mode != QStringLiteral("convert")) || argc != 3) {
        std::fprintf(
            stderr,
            "usage: mirabek_bench corpus FILE MB LINES | start FILE | convert FILE | search FILE PATTERN [REGEX]\n");
        return 2;
    }
    // Settings of the user stay out of it, and nothing is written to them.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    appsupport::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirabek"));
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    return mode == QStringLiteral("start") ? Start(application, file) : Convert(file);
}
