#include "appsupport/HelpWindow.h"
#include "appsupport/InformationOptions.h"
#include "appsupport/TApplication.h"
#include "pavlune/PavluneHelp.h"
#include "pavlune/TFormMain.h"
#include "platform/X11ClipboardReader.h"
#include "platform/X11HotkeyService.h"

#include <memory>
#include <optional>

namespace {

constexpr const char* kUsage = "使い方: pavlune [Qt のオプション]\n"
                               "\n"
                               "通知領域に常駐し、ホットキーを押すとクリップボードの文字列を\n"
                               "ひらがな・カタカナ・全角・半角などに変換します。\n"
                               "\n"
                               "  --help     この説明を表示して終了します\n"
                               "  --version  バージョンを表示して終了します\n";

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status =
            appsupport::AnswerInformationOptions(argc, argv, "Pavlune", kUsage))
        return *status;
    // The hotkeys are X11 key grabs: run on the xcb platform, through XWayland in a Wayland
    // session.
    qputenv("QT_QPA_PLATFORM", "xcb");
    appsupport::TApplication application(argc, argv);
    // The title the window and the tray icon take before the program names itself.
    QCoreApplication::setApplicationName(QStringLiteral("Pavlune"));
    appsupport::HelpWindow::SetBook(pavlune::PavluneHelpBook());
    // Closing the main window ends the program; a message box closed while it is hidden must not.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<platform::X11HotkeyService> hotkeys;
    std::unique_ptr<platform::X11ClipboardReader> clipboard;
    std::unique_ptr<pavlune::TFormMain> window;
    return application.Run([&] {
        hotkeys = std::make_unique<platform::X11HotkeyService>();
        clipboard = std::make_unique<platform::X11ClipboardReader>();
        window = std::make_unique<pavlune::TFormMain>(*hotkeys, *clipboard);
        QObject::connect(hotkeys.get(), &platform::X11HotkeyService::HotkeyPressed, window.get(),
                         &pavlune::TFormMain::WMHotKey);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Pavlune"));
        window->show();
    });
}
