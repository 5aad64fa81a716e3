/*
 * Checks how folder indexes map to CSIDL codes and to Linux paths derived from the XDG variables,
 * and how the settings file path and TAppIni build on the config folder. Every test that reads
 * paths holds an XdgSandbox, so HOME and the XDG variables point into a temporary folder and are
 * restored afterwards. The TAppIni tests show that construction creates the folder chain but not
 * the file, and that a failure to create it does not stop construction.
 */
#include "appsupport/TSpecialFolder.h"
#include "XdgSandbox.h"
#include "appsupport/SettingsFolder.h"
#include "appsupport/TAppIni.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace appsupport;

TEST(SpecialFolderToCsidl, MapsTheIndexTableAndRejectsOtherIndexes)
{
    // Spot checks of the table, whose valid indexes run from 0 to 29.
    EXPECT_EQ(SpecialFolderToCsidl(0), 0x1D);
    EXPECT_EQ(SpecialFolderToCsidl(1), 0x1A);
    EXPECT_EQ(SpecialFolderToCsidl(11), 0x00);
    EXPECT_EQ(SpecialFolderToCsidl(21), 0x05);
    EXPECT_EQ(SpecialFolderToCsidl(29), 0x15);
    // Each out-of-range index must throw with this message. ADD_FAILURE lets the loop go on to the
    // remaining indexes.
    for (int index : {-1, 30, 1000}) {
        try {
            SpecialFolderToCsidl(index);
            ADD_FAILURE() << "no exception for index " << index;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("指定されたコードが見つかりません。"));
        }
    }
    // GetSpecialFolderPath rejects the same out-of-range index.
    EXPECT_THROW(GetSpecialFolderPath(30), platform::Exception);
}

TEST(GetSpecialFolderPath, ConfigFolderFollowsTheXdgRule)
{
    XdgSandbox sandbox;
    // HOME points into the sandbox, so the fallback is the sandbox's own .config folder.
    const QString fallback = sandbox.Home() + QStringLiteral("/.config");
    struct Case {
        const char* value;  // nullptr: unset
        QString expected;
    };
    // Paths are normalised: "/srv//conf/./x/.." collapses the double slash, drops ".", and cancels
    // "x" with "..", giving "/srv/conf". A relative, empty or unset value falls back.
    const Case cases[] = {
        {"/srv/conf", QStringLiteral("/srv/conf")},
        {"/srv/conf/", QStringLiteral("/srv/conf")},  // no trailing slash
        {"/srv//conf/./x/..", QStringLiteral("/srv/conf")},
        {"relative/conf", fallback},  // only an absolute path counts
        {"", fallback},
        {nullptr, fallback},
    };
    for (const Case& c : cases) {
        // Repeated Set and Unset calls on the same variable are fine: the sandbox keeps only the
        // value from before its first change.
        if (c.value)
            sandbox.Set("XDG_CONFIG_HOME", QString::fromUtf8(c.value));
        else
            sandbox.Unset("XDG_CONFIG_HOME");
        EXPECT_EQ(GetSpecialFolderPath(SpecialFolderAppData), c.expected)
            << (c.value ? c.value : "(unset)");
    }
}

TEST(GetSpecialFolderPath, OtherIndexesGiveTheirXdgCounterpartOrNothing)
{
    XdgSandbox sandbox;
    // Index 6 takes the first entry of XDG_DATA_DIRS. With XDG_CONFIG_DIRS unset, index 3 falls
    // back to /etc/xdg.
    sandbox.Set("XDG_DATA_DIRS", QStringLiteral("/opt/share:/usr/share"));
    sandbox.Unset("XDG_CONFIG_DIRS");
    // xdg-user-dirs places the desktop, documents and templates.
    QFile userDirs(sandbox.ConfigHome() + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    // Folder names that differ from the English defaults show that the paths come from this file,
    // with $HOME expanded to the sandbox home.
    userDirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                   "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    userDirs.close();

    const QString home = sandbox.Home();
    const QString config = sandbox.ConfigHome();
    // This folder is never created; the expected paths under it are derived without it existing.
    const QString data = sandbox.Root() + QStringLiteral("/data");
    // Several indexes share a path (0 and 28, 11 and 12). An index with no counterpart gives an
    // empty string, not an exception.
    const std::pair<int, QString> cases[] = {
        {0, config + QStringLiteral("/autostart")},
        {28, config + QStringLiteral("/autostart")},
        {3, QStringLiteral("/etc/xdg/autostart")},
        {6, QStringLiteral("/opt/share/applications")},
        {24, data + QStringLiteral("/applications")},
        {11, home + QStringLiteral("/Schreibtisch")},
        {12, home + QStringLiteral("/Schreibtisch")},
        {21, home + QStringLiteral("/Dokumente")},
        {29, home + QStringLiteral("/Vorlagen")},
        {15, data + QStringLiteral("/fonts")},
        {18, sandbox.Root() + QStringLiteral("/cache")},
        {2, QString()},   // recycle bin: virtual
        {13, QString()},  // drives: virtual
        {14, QString()},  // favorites: no counterpart
        {22, QString()},  // printers: virtual
    };
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(GetSpecialFolderPath(index), expected) << "index " << index;
}

TEST(SettingsFilePath, AppendsASlashOnlyWhenMissing)
{
    XdgSandbox sandbox;
    EXPECT_EQ(SettingsFilePath(QStringLiteral("Pavlune"), QStringLiteral("Pavlune.ini")),
              sandbox.ConfigHome() + QStringLiteral("/Kestrino/Pavlune/Pavlune.ini"));
    // A config home of "/" already ends in a slash, so the result starts "/Kestrino", not
    // "//Kestrino".
    sandbox.Set("XDG_CONFIG_HOME", QStringLiteral("/"));
    EXPECT_EQ(SettingsFilePath(QStringLiteral("Mirabek"), QStringLiteral("mirabek.ini")),
              QStringLiteral("/Kestrino/Mirabek/mirabek.ini"));
}

TEST(TAppIni, CreatesTheFolderChainAndGivesTheSamePathEachTime)
{
    XdgSandbox sandbox;
    // The config home does not exist yet, so TAppIni must create it, then Kestrino, then Mirabek.
    const QString config = sandbox.ConfigHome() + QStringLiteral("/fresh");
    sandbox.Set("XDG_CONFIG_HOME", config);
    ASSERT_FALSE(QFileInfo::exists(config));

    const TAppIni first;
    EXPECT_EQ(first.FileName, config + QStringLiteral("/Kestrino/Mirabek/editorprop.ini"));
    EXPECT_TRUE(QFileInfo(config + QStringLiteral("/Kestrino")).isDir());
    EXPECT_TRUE(QFileInfo(config + QStringLiteral("/Kestrino/Mirabek")).isDir());
    EXPECT_FALSE(QFileInfo::exists(first.FileName));  // the folder only, not the file

    // A second construction, with the folders already there, gives the same path.
    EXPECT_EQ(TAppIni().FileName, first.FileName);
}

TEST(TAppIni, GoesOnWhenTheFolderCannotBeCreated)
{
    XdgSandbox sandbox;
    // A regular file named Kestrino makes folder creation fail. Construction still completes and
    // gives the usual path.
    QFile blocker(sandbox.ConfigHome() +
                  QStringLiteral("/Kestrino"));  // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(TAppIni().FileName,
              sandbox.ConfigHome() + QStringLiteral("/Kestrino/Mirabek/editorprop.ini"));
}
