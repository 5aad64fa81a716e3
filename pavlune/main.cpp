/*
 * Runs Pavlune in one of two modes. Without --convert it is a single tray program per session. It
 * claims the instance, or asks the running one to come forward and exits. It picks hotkey and
 * clipboard services from facts about the session, then builds the main window inside
 * TApplication::Run. With --convert N it forks a detached child. The child has a running instance
 * convert, or converts and keeps serving the clipboard itself. The parent waits only for the
 * child's report through a pipe. Display facts are gathered before any Qt application exists,
 * because QT_QPA_PLATFORM must be set first.
 */
#include "appsupport/HelpWindow.h"
#include "appsupport/InformationOptions.h"
#include "appsupport/TApplication.h"
#include "pavlune/ClipboardConversion.h"
#include "pavlune/DesktopSession.h"
#include "pavlune/PavluneHelp.h"
#include "pavlune/SingleInstance.h"
#include "pavlune/TFormMain.h"
#include "platform/Exception.h"
#include "platform/KGlobalAccelHotkeys.h"
#include "platform/PortalHotkeys.h"
#include "platform/QtClipboard.h"
#include "platform/WaylandClipboard.h"
#include "platform/X11ClipboardReader.h"
#include "platform/X11HotkeyService.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "使い方: pavlune [Qt のオプション]\n"
    "        pavlune --convert 番号\n"
    "\n"
    "通知領域に常駐し、ホットキーを押すとクリップボードの文字列を\n"
    "ひらがな・カタカナ・全角・半角などに変換します。\n"
    "\n"
    "  --convert 番号  一覧の上から数えて その番号 (1 から) の項目で、クリップボードを\n"
    "                  いま変換します。起動中の Pavlune があればそれが変換し、なければ\n"
    "                  このコマンドが変換して、ほかのプログラムがクリップボードを取るまで\n"
    "                  裏で結果を渡し続けます。変換できなかったときは理由を表示し、\n"
    "                  終了コード 1 で終わります。ホットキーの仕組みがないデスクトップでは、\n"
    "                  このコマンドをデスクトップのキーボード設定でキーに割り当てます。\n"
    "  --help          この説明を表示して終了します\n"
    "  --version       バージョンを表示して終了します\n";

// The position after --convert (or --convert=N); nothing when the option is not given, 0 when its
// value is not a position.
std::optional<int> ConvertPosition(int argc, char** argv)
{
    // The first --convert wins. "--convert 2" gives 2. "--convert" as the last argument,
    // "--convert=abc" and "--convert=-3" all give 0.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        QString value;
        if (argument == QLatin1String("--convert"))
            value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        else if (argument.startsWith(QLatin1String("--convert=")))
            value = argument.mid(10);
        else
            continue;
        bool number = false;
        const int position = value.toInt(&number);
        return number && position >= 1 ? position : 0;
    }
    return std::nullopt;
}

// What can be found out before Qt starts: which displays are named, and whether the compositor
// lets a program without focus at the clipboard.
pavlune::SessionFacts DisplayFacts()
{
    pavlune::SessionFacts facts;
    facts.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    facts.x11Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    // The protocol is probed only on Wayland; ConvertAndServe treats an empty result as no
    // data-control clipboard.
    if (facts.wayland)
        facts.dataControl = platform::WaylandClipboard::OfferedProtocol();
    return facts;
}

// The shortcut services on the session bus; KESTRINO_PAVLUNE_HOTKEYS=portal passes KDE's over.
void AddBusFacts(pavlune::SessionFacts& facts)
{
    if (!facts.wayland)
        return;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Any other value, unset included, lets KDE's service be tried; the portal is asked only when
    // KDE's is not used.
    facts.kdeShortcuts = qgetenv("KESTRINO_PAVLUNE_HOTKEYS") != "portal" &&
                         platform::KGlobalAccelHotkeys::Offered(bus);
    if (!facts.kdeShortcuts)
        facts.shortcutPortal = platform::PortalHotkeys::Offered(bus);
}

void SetQtPlatform(const pavlune::SessionFacts& facts)
{
    // A platform the user set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", pavlune::ChooseQtPlatform(facts));
}

bool OnX11Platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The clipboard's reader and writer for the session.
struct Clipboard {
    // reader and writer start at the Qt pair and are redirected to the members below, so they
    // point into this object; main keeps it behind a unique_ptr. DataControl uses the Wayland
    // object for both, while X11 replaces only the reader and still writes through Qt.
    std::unique_ptr<platform::WaylandClipboard> wayland;
    std::unique_ptr<platform::X11ClipboardReader> x11Reader;
    platform::QtClipboardReader qtReader;
    platform::QtClipboardWriter qtWriter;
    platform::ClipboardReader* reader = &qtReader;
    platform::ClipboardWriter* writer = &qtWriter;

    explicit Clipboard(pavlune::ClipboardKind kind)
    {
        switch (kind) {
        case pavlune::ClipboardKind::DataControl:
            wayland = std::make_unique<platform::WaylandClipboard>();
            reader = wayland.get();
            writer = wayland.get();
            break;
        case pavlune::ClipboardKind::X11:
            x11Reader = std::make_unique<platform::X11ClipboardReader>();
            reader = x11Reader.get();
            break;
        case pavlune::ClipboardKind::QtOnly:
            break;
        }
    }
};

std::unique_ptr<platform::HotkeyService> MakeHotkeys(pavlune::HotkeyKind kind)
{
    const QString appId = QString::fromLatin1(pavlune::SingleInstance::AppId);
    switch (kind) {
    case pavlune::HotkeyKind::KdeShortcuts:
        return std::make_unique<platform::KGlobalAccelHotkeys>(QDBusConnection::sessionBus(), appId,
                                                               QStringLiteral("Pavlune"));
    case pavlune::HotkeyKind::Portal:
        return std::make_unique<platform::PortalHotkeys>(QDBusConnection::sessionBus(), appId);
    case pavlune::HotkeyKind::X11Grabs:
        break;
    }
    // X11Grabs, and any value not handled above, get the X11 grab service.
    return std::make_unique<platform::X11HotkeyService>();
}

// The command entry, run in a process of its own that reports to the command through a pipe
// before it goes on serving the converted text: "0" when converted, else "1" and the message.
int ConvertAndServe(int position, pavlune::SessionFacts facts, int argc, char** argv, int reportFd)
{
    // Writes the one report, then closes the pipe, which ends the parent's read loop. Returns the
    // exit status that goes with the report.
    const auto report = [reportFd](bool converted, const QString& message) {
        const QByteArray text = (converted ? "0" : "1") + message.toUtf8();
        [[maybe_unused]] const ssize_t written = write(reportFd, text.constData(), text.size());
        close(reportFd);
        return converted ? 0 : 1;
    };
    // A data-control clipboard needs no window system of Qt's; Qt's X11 clipboard does.
    const bool needsGui = facts.dataControl.isEmpty();
    if (needsGui)
        SetQtPlatform(facts);
    // A plain core application is enough when the Wayland data-control clipboard is used.
    std::unique_ptr<QCoreApplication> application =
        needsGui ? std::make_unique<QGuiApplication>(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pavlune"));

    // A running instance answered: an empty answer means it converted, and anything else is its
    // message. With no instance, this process converts.
    if (const std::optional<QString> answer = pavlune::SingleInstance::AskToConvert(position))
        return report(answer->isEmpty(), *answer);
    try {
        pavlune::TPavluneConfig config;
        config.Load();
        // A list that could not be read is not the one the user numbered.
        if (!config.LoadWarning().isEmpty())
            return report(false, config.LoadWarning());
        const pavlune::ClipboardKind kind =
            pavlune::ChooseClipboard(facts, needsGui && OnX11Platform());
        // With only Qt's clipboard, this process cannot do the conversion, so the session's
        // problems are reported.
        if (kind == pavlune::ClipboardKind::QtOnly) {
            return report(false, pavlune::DescribeSession(facts, false).problems);
        }
        Clipboard clipboard(kind);
        if (!pavlune::ConvertClipboardWithEntryAt(config.GetKeyConfigs(), position,
                                                  *clipboard.reader, *clipboard.writer))
            return report(false, pavlune::NoTextMessage());
        // The report goes out before serving starts, so the command returns while this process
        // keeps running.
        report(true, {});
        // Served until another program takes the clipboard.
        QTimer owner;
        QObject::connect(&owner, &QTimer::timeout, [&] {
            if (!clipboard.writer->OwnsText())
                QCoreApplication::quit();
        });
        // Ownership is checked every 200 ms; the loop ends once another program owns the
        // clipboard.
        owner.start(200);
        return application->exec();
    } catch (const platform::Exception& error) {
        return report(false, error.Message());
    }
}

int RunCommand(int position, const pavlune::SessionFacts& facts, int argc, char** argv)
{
    int report[2];
    // O_CLOEXEC keeps the pipe out of any program these processes start.
    if (pipe2(report, O_CLOEXEC) != 0) {
        std::perror("pavlune");
        return 1;
    }
    // Buffered output is flushed so that the child does not write it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("pavlune");
        return 1;
    }
    if (child == 0) {
        close(report[0]);
        // Serving the text outlives the command and the terminal it was typed in.
        setsid();
        const int nowhere = open("/dev/null", O_RDWR);
        if (nowhere >= 0) {
            dup2(nowhere, STDIN_FILENO);
            dup2(nowhere, STDOUT_FILENO);
            close(nowhere);
        }
        // _exit leaves without running exit handlers or static destructors in the child.
        _exit(ConvertAndServe(position, facts, argc, argv, report[1]));
    }
    // The parent drops its write end, so read returns 0 once the child has closed its own, whether
    // through report or by ending.
    close(report[1]);
    QByteArray answer;
    char buffer[4096];
    // Reads until end of file, retrying a read interrupted by a signal.
    for (;;) {
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got > 0)
            answer.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(report[0]);
    // On success the parent does not wait; the child goes on serving the text.
    if (answer.startsWith('0'))
        return 0;
    if (answer.isEmpty()) {
        // Ended without a word: it crashed.
        int status = 0;
        waitpid(child, &status, 0);
        std::fprintf(stderr, "pavlune: 変換の途中で異常終了しました\n");
        return 1;
    }
    // The leading status character is skipped and the message printed.
    std::fprintf(stderr, "pavlune: %s\n", answer.mid(1).constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version are answered before anything else starts.
    if (const std::optional<int> status =
            appsupport::AnswerInformationOptions(argc, argv, "Pavlune", kUsage))
        return *status;
    pavlune::SessionFacts facts = DisplayFacts();
    if (const std::optional<int> position = ConvertPosition(argc, argv)) {
        if (*position == 0) {
            std::fprintf(stderr,
                         "pavlune: --convert には一覧の項目の番号 (1 から) を指定してください\n");
            // An invalid position exits with status 2, apart from the 1 used for failed
            // conversions.
            return 2;
        }
        return RunCommand(*position, facts, argc, argv);
    }
    SetQtPlatform(facts);
    appsupport::TApplication application(argc, argv);
    // The title the window and the tray icon take before the program names itself.
    QCoreApplication::setApplicationName(QStringLiteral("Pavlune"));
    appsupport::HelpWindow::SetBook(pavlune::PavluneHelpBook());
    // Closing the main window ends the program; a message box closed while it is hidden must not.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(pavlune::SingleInstance::AppId));

    pavlune::SingleInstance instance;
    // These outlive the window: objects are destroyed in reverse order, so the window goes first
    // while the hotkey service and clipboard it holds references to still exist.
    std::unique_ptr<platform::HotkeyService> hotkeys;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<pavlune::TFormMain> window;
    // Both callbacks see window by reference. Before the window exists, activate does nothing and
    // convert returns an empty answer.
    instance.activate = [&] {
        if (window)
            window->ActionConfigExecute();
    };
    instance.convert = [&](int position) {
        return window ? window->ConvertForCommand(position) : QString();
    };
    if (!instance.Claim()) {
        // Another Pavlune runs in this session: it comes forward instead.
        instance.AskToActivate();
        return 0;
    }
    // Shortcut services are asked about only once this process holds the instance.
    AddBusFacts(facts);
    return application.Run([&] {
        const bool onX11 = OnX11Platform();
        // Hotkeys and clipboard are made before the window, whose constructor takes references to
        // them.
        hotkeys = MakeHotkeys(pavlune::ChooseHotkeys(facts, onX11));
        clipboard = std::make_unique<Clipboard>(pavlune::ChooseClipboard(facts, onX11));
        window = std::make_unique<pavlune::TFormMain>(*hotkeys, *clipboard->reader);
        window->SetClipboardWriter(*clipboard->writer);
        window->SetSessionNotice(pavlune::DescribeSession(facts, onX11));
        // Each hotkey press reaches the window as WMHotKey.
        QObject::connect(hotkeys.get(), &platform::HotkeyService::HotkeyPressed, window.get(),
                         &pavlune::TFormMain::WMHotKey);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Pavlune"));
        window->show();
    });
}
