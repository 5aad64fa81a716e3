// Mirabek's find bar on a large file, as the user meets it.
//
//   find_bar_bench FILE PATTERN REPLACEMENT
//
// Opens FILE in the main window, types PATTERN into the find bar a character at a time (a pause
// after each, as a person types), waits for the count of the whole text, steps to the next match
// and back, replaces every match and undoes that. Prints how long the count took, how long the
// window went at most without handling its events while typing and counting (what a user sees
// as a freeze), and the time of each step and of replace all and its undo.
#include "appsupport/TApplication.h"
#include "bench/Heartbeat.h"
#include "editor/TEditor.h"
#include "mirabek/TFindBar.h"
#include "mirabek/TFormMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Time(const std::function<void()>& run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

int Run(const QString& file, const QString& pattern, const QString& replacement)
{
    mirabek::TFormMain window;
    window.show();
    window.FEditor->Lines().LoadFromFile(file);
    mirabek::TFindBar& bar = *window.FindBar;
    std::printf("lines %d\n", window.FEditor->Lines().Count());

    Heartbeat heartbeat;
    QElapsedTimer sinceTyped;
    QEventLoop counted;
    QObject::connect(&bar, &mirabek::TFindBar::CountFinished, &counted, &QEventLoop::quit);
    heartbeat.Start();
    bar.ShowFind();
    for (qsizetype typed = 1; typed <= pattern.size(); ++typed) {
        bar.EditFind->setText(pattern.left(typed));
        sinceTyped.start();
        if (typed < pattern.size())
            Pause(80);
    }
    counted.exec();
    const double count = static_cast<double>(sinceTyped.nsecsElapsed()) / 1e6;
    std::printf("count after the last key  %8.1f ms  (%s)\n", count,
                qPrintable(bar.LabelCount->text()));
    std::printf("longest freeze typing     %8lld ms\n", static_cast<long long>(heartbeat.Stop()));

    std::printf("next                      %8.1f ms\n", Time([&] { bar.FindNext(); }));
    std::printf("previous                  %8.1f ms\n", Time([&] { bar.FindPrevious(); }));
    bar.EditReplace->setText(replacement);
    const double replaced = Time([&] { bar.ReplaceAll(); });
    std::printf("replace all               %8.1f ms  (%s)\n", replaced,
                qPrintable(bar.LabelNote->text()));
    std::printf("undo                      %8.1f ms\n", Time([&] { window.FEditor->Undo(); }));
    window.FEditor->SetModified(false);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: find_bar_bench FILE PATTERN REPLACEMENT\n");
        return 2;
    }
    // Settings of the user stay out of it, and nothing is written to them.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    appsupport::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirabek"));
    return Run(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(),
               QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
}
