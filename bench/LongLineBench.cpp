// Mirabek's editor on one very long line: opening it, and typing, deleting and moving the caret at
// its end with wrapping off and on, each key timed from the key press to the repainted window
// (the longest of 100 keys), and what a caret blink costs there. Next to one iconv pass over the
// same file, timed in the same run.
// Usage: long_line_bench [MB]   (default 200; the files are made in a temporary folder)
#include "editor/TEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace editor;

namespace {

// One line of `bytes` of UTF-8 without a break, made of the pieces in turn.
QString WriteLine(const QString& path, qint64 bytes, const QStringList& pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray chunk;
    for (qint64 written = 0, i = 0; written < bytes; ++i) {
        chunk += pieces[i % pieces.size()].toUtf8();
        if (chunk.size() >= (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}

double Seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double IconvSeconds(const QString& path)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess iconv;
        iconv.setStandardOutputFile(QProcess::nullDevice());
        best = std::min(best, Seconds([&] {
                            iconv.start(QStringLiteral("iconv"),
                                        {QStringLiteral("-f"), QStringLiteral("utf-8"),
                                         QStringLiteral("-t"), QStringLiteral("utf-16le"), path});
                            iconv.waitForFinished(-1);
                        }));
    }
    return best;
}

void Key(TEditor& editor, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&editor, &release);
    QApplication::processEvents();  // the repaint and whatever else the key queued
}

void Measure(const char* name, const QString& path, double iconv)
{
    for (const bool wrap : {false, true}) {
        TEditor editor;
        TEditorProp prop;
        prop.WordWrap = wrap;
        editor.Assign(prop);
        editor.resize(1000, 700);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        if (!QTest::qWaitForWindowExposed(&editor))
            std::printf("(the window was not shown)\n");

        const double open = Seconds([&] {
            editor.Lines().LoadFromFile(path);
            editor.ShowTop();
            editor.viewport()->repaint();
        });
        const double toEnd = Seconds([&] { Key(editor, Qt::Key_End, Qt::ControlModifier); });

        const std::vector<std::function<void()>> keys = {
            [&] { Key(editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); },
            [&] { Key(editor, 0, Qt::NoModifier, QStringLiteral(u"漢")); },
            [&] { Key(editor, Qt::Key_Left); },
            [&] { Key(editor, Qt::Key_Backspace); },
            [&] { Key(editor, Qt::Key_Right); },
            [&] { Key(editor, Qt::Key_Left, Qt::ShiftModifier); },
            [&] { Key(editor, Qt::Key_Delete); },
            [&] { Key(editor, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); },
            [&] { Key(editor, Qt::Key_Backspace); },
            [&] { Key(editor, Qt::Key_End); },
        };
        std::vector<double> times;
        for (int i = 0; i < 100; ++i)
            times.push_back(Seconds(keys[static_cast<size_t>(i) % keys.size()]));
        std::sort(times.begin(), times.end());

        // A blink repaints the caret's stretch: timed on its own, and as processor time of the
        // whole idle process over three seconds of blinking.
        const QRect caret = editor.CaretRect().adjusted(-1, 0, 1, 0);
        const double blink = Seconds([&] {
                                 for (int i = 0; i < 50; ++i)
                                     editor.viewport()->repaint(caret);
                             }) /
                             50;
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer idle;
        idle.start();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const double idleCpu = (ProcessCpuSeconds() - cpuBefore) / (idle.elapsed() / 1000.0);

        std::printf("%-8s wrap %-3s  open %7.0f ms (%.2f x iconv)  Ctrl+End %7.1f ms  keys: "
                    "median %6.2f ms, longest %6.2f ms (goal 16)  blink %6.3f ms  idle %5.2f%% "
                    "of a core%s\n",
                    name, wrap ? "on" : "off", open * 1000, open / iconv, toEnd * 1000,
                    times[times.size() / 2] * 1000, times.back() * 1000, blink * 1000,
                    idleCpu * 100, editor.hasFocus() ? "" : " (unfocused)");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 200;
    QTemporaryDir folder;
    const qint64 bytes = megabytes * 1000 * 1000;
    const QString ascii =
        WriteLine(folder.filePath(QStringLiteral("ascii.txt")), bytes,
                  {QStringLiteral("{\"id\":12345,\"name\":\"value\",\"list\":[1,2,3]},")});
    const QString japanese =
        WriteLine(folder.filePath(QStringLiteral("japanese.txt")), bytes,
                  {QStringLiteral(u"日本語の文章を"), QStringLiteral(u"編集するときに、"),
                   QStringLiteral(u"カタカナと漢字の"), QStringLiteral("ASCII "),
                   QStringLiteral(u"「引用」です。")});
    for (const auto& [name, path] : {std::pair{"ascii", ascii}, std::pair{"japanese", japanese}}) {
        const double iconv = IconvSeconds(path);
        std::printf("%-8s %lld MB in one line: iconv to UTF-16 %.0f ms\n", name,
                    static_cast<long long>(megabytes), iconv * 1000);
        Measure(name, path, iconv);
    }
    return 0;
}
