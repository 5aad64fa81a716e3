#include "appsupport/HelpWindow.h"
#include "appsupport/InformationOptions.h"
#include "appsupport/TApplication.h"
#include "appsupport/TerminationSignals.h"
#include "mirabek/MirabekHelp.h"
#include "mirabek/RecoveryKeeper.h"
#include "mirabek/TFormMain.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

#include <memory>
#include <optional>

namespace {

constexpr const char* kUsage =
    "使い方: mirabek [Qt のオプション] [ファイル...]\n"
    "\n"
    "選択した文字列をひらがな・カタカナ・全角・半角・大文字・小文字に変換し、\n"
    "HTML と URL のエスケープとその解除を行うテキストエディタです。\n"
    "指定したファイルのうち、最初に存在するものを開きます。\n"
    "\n"
    "  --help     この説明を表示して終了します\n"
    "  --version  バージョンを表示して終了します\n"
    "  --         これより後の引数はすべてファイル名として扱います\n";

// Qt's own dialogs (file, font) in the user's language where Qt has a translation.
void InstallQtTranslation(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status =
            appsupport::AnswerInformationOptions(argc, argv, "Mirabek", kUsage))
        return *status;

    appsupport::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirabek"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mirabek/mirabek.svg")));
    InstallQtTranslation(application);
    appsupport::HelpWindow::SetBook(mirabek::MirabekHelpBook());

    // What Qt left of the arguments are file names; "--" only ends the options.
    QStringList files = QCoreApplication::arguments().mid(1);
    files.removeOne(QStringLiteral("--"));

    std::unique_ptr<mirabek::TFormMain> window;
    // Logout, shutdown or a plain kill: unsaved changes go into their recovery copy at once, and
    // the program ends without asking anything, as nobody may be there to answer.
    appsupport::TerminationSignals ending;
    QObject::connect(&ending, &appsupport::TerminationSignals::Received, [&] {
        if (window) {
            window->Recovery->WriteNow();
            window->Recovery->Stop();
        }
        QCoreApplication::exit(0);
    });
    // A session manager asks first; the session may still be cancelled, so the program goes on.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [&](QSessionManager&) {
        if (window)
            window->Recovery->WriteNow();
    });
    return application.Run([&] {
        window = std::make_unique<mirabek::TFormMain>(files);
        window->show();
    });
}
