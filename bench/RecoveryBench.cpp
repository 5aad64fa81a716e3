// Mirabek typing into a large file while its recovery copy is written.
//
//   recovery_bench FILE
//
// Opens FILE in the main window and types into it as a person does (a key every 50 ms), with
// pauses just long enough for the recovery copy to be written while typing goes on. Prints how
// long the window went at most without handling its events (what a user sees as a freeze) with
// recovery copies on and then off, how long taking the snapshot and writing a copy take, and the
// size of the copy.
#include "appsupport/TApplication.h"
#include "bench/Heartbeat.h"
#include "editor/TEditor.h"
#include "mirabek/RecoveryKeeper.h"
#include "mirabek/RecoveryStore.h"
#include "mirabek/TFormMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// This thread's processor time: on a busy machine, what the work itself costs.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keys at a person's pace for the time given.
void TypeFor(QWidget* editor, int ms)
{
    for (int elapsed = 0; elapsed < ms; elapsed += 50) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("あ"));
        QCoreApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("あ"));
        QCoreApplication::sendEvent(editor, &release);
        Pause(50);
    }
}

int Run(const QString& file, const QString& stateFolder)
{
    mirabek::TFormMain window;
    window.show();
    window.OpenFile(file);
    editor::EditorDocument& document = window.FEditor->Lines();
    std::printf("lines %d\n", document.Count());
    int written = 0;
    QObject::connect(window.Recovery, &mirabek::RecoveryKeeper::CopyChanged, [&] { ++written; });
    QObject::connect(
        window.Recovery, &mirabek::RecoveryKeeper::WriteFailed,
        [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });

    // Type, stop for the quiet moment after which a copy is written, and type on while it is.
    Heartbeat heartbeat;
    heartbeat.Start();
    for (int round = 0; round < 3; ++round) {
        TypeFor(window.FEditor, 2000);
        Pause(2100);
        TypeFor(window.FEditor, 3000);
    }
    const qint64 withCopies = heartbeat.Stop();
    std::printf("copies written while typing  %d\n", written);
    std::printf("longest freeze, copies on    %5lld ms\n", static_cast<long long>(withCopies));

    window.Recovery->Stop();
    heartbeat.Start();
    for (int round = 0; round < 3; ++round) {
        TypeFor(window.FEditor, 2000);
        Pause(2100);
        TypeFor(window.FEditor, 3000);
    }
    std::printf("longest freeze, copies off   %5lld ms\n",
                static_cast<long long>(heartbeat.Stop()));

    // The two parts of a copy on their own: the snapshot on the window's thread, the write on
    // the writer's.
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = ThreadCpuMs();
    mirabek::RecoverySnapshot snapshot{
        .text = mirabek::JoinedLines(document.LinesSnapshot(), document.Format().lineBreak),
        .fileName = file,
        .format = document.Format(),
        .fileStamp = mirabek::StampOf(file)};
    const double snapshotMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("snapshot                     %8.2f ms  (%.2f ms of processor time)\n", snapshotMs,
                ThreadCpuMs() - cpuBefore);
    mirabek::RecoveryCopy copy(stateFolder + QStringLiteral("/bench"));
    clock.start();
    copy.Write(snapshot);
    std::printf("write of the copy            %8.1f ms  (%.0f MB)\n",
                static_cast<double>(clock.nsecsElapsed()) / 1e6,
                static_cast<double>(QFileInfo(copy.Path()).size()) / 1e6);
    copy.Remove();
    window.FEditor->SetModified(false);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: recovery_bench FILE\n");
        return 2;
    }
    // Settings and copies of the user stay out of it.
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (sandbox.path() + QStringLiteral("/state")).toLocal8Bit());
    appsupport::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirabek"));
    return Run(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(),
               sandbox.path() + QStringLiteral("/state"));
}
