/*
 * Keeps the main window's font and window placement in an ini file under the settings folder. The
 * constructor first gives each field a default: the desktop font's family and size, a 600 by 400
 * window at 0,0, and both save flags off. Load then overrides those defaults from the file when it
 * exists, and the destructor writes every field back through Save. Load and Save use the same
 * eight keys in the same two sections, so a key added to one also needs adding to the other.
 */
#include "mirabek/TMirabekGeneralConfig.h"

#include "appsupport/SettingsFolder.h"
#include "appsupport/TApplication.h"
#include "platform/Exception.h"
#include "platform/MemIniFile.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>

#include <exception>

namespace mirabek {
namespace {

const QString FontSection = QStringLiteral("FONT");
const QString WindowSection = QStringLiteral("WINDOW");

// The desktop's UI font, which the main window's font follows.
QFont DesktopFont()
{
    return QGuiApplication::font();
}

int DefaultFontSize()
{
    const QFont font = DesktopFont();
    // A font given in pixels has no point size of its own; the one it comes out at will do.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

QString DefaultFontName()
{
    return DesktopFont().family();
}

// These defaults serve twice: as the starting values and as the fallbacks in Load, so a file
// lacking a key gives the same value as having no file at all.
constexpr bool DefaultSaveFont = false;
constexpr bool DefaultSaveWindow = false;
constexpr int DefaultWindowWidth = 600;
constexpr int DefaultWindowHeight = 400;
constexpr int DefaultWindowLeft = 0;
constexpr int DefaultWindowTop = 0;

}  // namespace

TMirabekGeneralConfig::TMirabekGeneralConfig()
    : SaveFont(DefaultSaveFont), FontSize(DefaultFontSize()), FontName(DefaultFontName()),
      SaveWindow(DefaultSaveWindow), WindowWidth(DefaultWindowWidth),
      WindowHeight(DefaultWindowHeight), WindowLeft(DefaultWindowLeft), WindowTop(DefaultWindowTop)
{
    // Runs after every field is initialised, so a missing file or key leaves the defaults in
    // place.
    Load();
}

// An exception leaving a destructor would end the program, so every failure stops here.
TMirabekGeneralConfig::~TMirabekGeneralConfig()
{
    appsupport::TApplication::ShowingExceptions([this] { Save(); });
}

QString TMirabekGeneralConfig::GeneralConfigPath()
{
    return appsupport::SettingsFilePath(QStringLiteral("Mirabek"), QStringLiteral("mirabek.ini"));
}

void TMirabekGeneralConfig::Load()
{
    const QString path = GeneralConfigPath();
    // No file yet, as on a first run: the fields keep the constructor's defaults and nothing is
    // read.
    if (!QFileInfo::exists(path))
        return;
    const platform::MemIniFile ini(path);
    SaveFont = ini.ReadBool(FontSection, QStringLiteral("SaveFont"), DefaultSaveFont);
    // The fallback is taken from the desktop font at load time, not from the value the constructor
    // stored.
    FontSize = ini.ReadInteger(FontSection, QStringLiteral("FontSize"), DefaultFontSize());
    FontName = ini.ReadString(FontSection, QStringLiteral("FontName"), DefaultFontName());
    SaveWindow = ini.ReadBool(WindowSection, QStringLiteral("SaveWindow"), DefaultSaveWindow);
    WindowWidth = ini.ReadInteger(WindowSection, QStringLiteral("WindowWidth"), DefaultWindowWidth);
    WindowHeight =
        ini.ReadInteger(WindowSection, QStringLiteral("WindowHeight"), DefaultWindowHeight);
    WindowLeft = ini.ReadInteger(WindowSection, QStringLiteral("WindowLeft"), DefaultWindowLeft);
    WindowTop = ini.ReadInteger(WindowSection, QStringLiteral("WindowTop"), DefaultWindowTop);
}

void TMirabekGeneralConfig::Save() const
{
    const QString path = GeneralConfigPath();
    appsupport::CreateFolderOf(path);
    // Whether the folder exists after the attempt decides what happens: when it does not, Save
    // returns without writing anything.
    if (!QFileInfo(QFileInfo(path).path()).isDir())
        return;
    // Opened on the existing file, so sections and keys other than these eight stay in it.
    platform::MemIniFile ini(path);
    ini.WriteBool(FontSection, QStringLiteral("SaveFont"), SaveFont);
    ini.WriteInteger(FontSection, QStringLiteral("FontSize"), FontSize);
    ini.WriteString(FontSection, QStringLiteral("FontName"), FontName);
    ini.WriteBool(WindowSection, QStringLiteral("SaveWindow"), SaveWindow);
    ini.WriteInteger(WindowSection, QStringLiteral("WindowWidth"), WindowWidth);
    ini.WriteInteger(WindowSection, QStringLiteral("WindowHeight"), WindowHeight);
    ini.WriteInteger(WindowSection, QStringLiteral("WindowLeft"), WindowLeft);
    ini.WriteInteger(WindowSection, QStringLiteral("WindowTop"), WindowTop);
    // The file is written in one step, after all eight values are set.
    ini.UpdateFile();
}

}  // namespace mirabek
