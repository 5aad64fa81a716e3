/*
 * Stores the settings as an INI file through MemIniFile: one KEY_CONFIG_<n> section per entry,
 * numbered from 0 without gaps, plus STARTUP/Minimized. Load starts from the defaults; when the
 * file exists, it replaces the list with the entries read in order up to the first missing number.
 * It sets keepOldFile_ when the file had undecodable text or entry sections the numbering missed,
 * and writes loadWarning_. Save rebuilds the file from nothing, copying the old one aside first
 * when the flag is set. A successful copy clears the flag, so only the first Save after such a
 * Load keeps a backup.
 */
#include "pavlune/TPavluneConfig.h"

#include "appsupport/SettingsFolder.h"
#include "pavlune/TaskTypes.h"
#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>

namespace pavlune {

namespace {

const QString EntrySectionPrefix = QStringLiteral("KEY_CONFIG_");
const QString StartupSection = QStringLiteral("STARTUP");

QString EntrySection(std::size_t position)
{
    return EntrySectionPrefix + QString::number(position);
}

QString DefaultCaption(std::int32_t taskType)
{
    // No name exists for a task type outside the table; the caption stays empty.
    if (taskType < 0 || taskType >= TaskTypeCount)
        return QString();
    return TaskTypeTexts[static_cast<std::size_t>(taskType)].Name.toString();
}

TPavluneKeyConfig ReadEntry(const platform::MemIniFile& ini, const QString& section,
                            std::size_t position)
{
    // A missing TASKTYPE defaults by position: section 13 gives 13 % 12 = 1. The default caption
    // follows the task type actually read.
    const auto taskType = ini.ReadInteger(section, QStringLiteral("TASKTYPE"),
                                          static_cast<int>(position % TaskTypeCount));
    const bool shift = ini.ReadBool(section, QStringLiteral("SHIFT"), false);
    const bool ctrl = ini.ReadBool(section, QStringLiteral("CTRL"), false);
    const bool alt = ini.ReadBool(section, QStringLiteral("ALT"), false);
    const bool enabled = ini.ReadBool(section, QStringLiteral("ENABLED"), false);
    const auto key =
        static_cast<std::uint16_t>(ini.ReadInteger(section, QStringLiteral("KEY"), 0) & 0xFFFF);
    const QString caption =
        ini.ReadString(section, QStringLiteral("CAPTION"), DefaultCaption(taskType));
    // The target is not checked against the task type here.
    const auto target = ini.ReadInteger(section, QStringLiteral("TARGET"), tgAll);
    return TPavluneKeyConfig(taskType, shift, ctrl, alt, key, enabled, caption, target);
}

void WriteEntry(platform::MemIniFile& ini, const QString& section, const TPavluneKeyConfig& entry)
{
    ini.WriteInteger(section, QStringLiteral("TASKTYPE"), entry.TaskType);
    ini.WriteBool(section, QStringLiteral("SHIFT"), entry.Shift);
    ini.WriteBool(section, QStringLiteral("CTRL"), entry.Ctrl);
    ini.WriteBool(section, QStringLiteral("ALT"), entry.Alt);
    // IsEnabled is written, so an entry switched on but without a key is saved with ENABLED false.
    ini.WriteBool(section, QStringLiteral("ENABLED"), entry.IsEnabled());
    ini.WriteInteger(section, QStringLiteral("KEY"), entry.Key);
    ini.WriteString(section, QStringLiteral("CAPTION"), entry.Caption);
    ini.WriteInteger(section, QStringLiteral("TARGET"), entry.Target);
}

// "Pavlune.ini.bak", or "Pavlune.ini.bak2", ... so that an earlier copy is never replaced.
QString FreeBackupName(const QString& fileName)
{
    // Numbering starts at 2, with no ".bak1": when ".bak" and ".bak2" exist, the result is
    // ".bak3".
    QString candidate = fileName + QStringLiteral(".bak");
    for (int number = 2; QFileInfo::exists(candidate); ++number)
        candidate = fileName + QStringLiteral(".bak") + QString::number(number);
    return candidate;
}

}  // namespace

TPavluneConfig::TPavluneConfig()
    : FileName(
          appsupport::SettingsFilePath(QStringLiteral("Pavlune"), QStringLiteral("Pavlune.ini")))
{
    // Only the folder is created; the file is written by Save.
    appsupport::CreateFolderOf(FileName);
}

void TPavluneConfig::Load()
{
    // Without a file the result is the twelve defaults with no warning.
    SetDefault();
    loadWarning_.clear();
    keepOldFile_ = false;
    if (!QFileInfo::exists(FileName))
        return;
    // With a file, the list comes from the file alone; a file without KEY_CONFIG_0 gives an empty
    // list.
    KeyConfigs.clear();

    // Until the file has been taken in whole, a Save must not replace it unseen.
    keepOldFile_ = true;
    // If reading throws, the list stays empty and the flag stays set, so a later Save still copies
    // the old file aside.
    const platform::MemIniFile ini(FileName);
    const bool undecodable = ini.WasLossy();

    // Reading stops at the first missing number: with sections 0, 1 and 3, two entries are loaded
    // and 3 is left out.
    for (std::size_t position = 0;; ++position) {
        const QString section = EntrySection(position);
        if (!ini.SectionExists(section))
            break;
        KeyConfigs.push_back(ReadEntry(ini, section, position));
    }
    Minimized = ini.ReadBool(StartupSection, QStringLiteral("Minimized"), false);

    // Entry sections the numbering did not reach (after a gap, or oddly numbered).
    bool entriesLeftOut = false;
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections) {
        if (!section.startsWith(EntrySectionPrefix, Qt::CaseInsensitive))
            continue;
        bool loaded = false;
        for (std::size_t position = 0; position < KeyConfigs.size() && !loaded; ++position)
            loaded = section.compare(EntrySection(position), Qt::CaseInsensitive) == 0;
        entriesLeftOut = entriesLeftOut || !loaded;
    }

    // Replaces the true set before reading, so a fully read file clears the flag.
    keepOldFile_ = undecodable || entriesLeftOut;
    if (keepOldFile_) {
        const QString reason =
            undecodable ? QStringLiteral("文字コードを判別できない部分があります")
                        : QStringLiteral("番号が飛んでいるため読み込めなかったキー設定があります");
        // The message names the plain ".bak" name; FreeBackupName may choose a numbered one, which
        // the message covers with "など".
        loadWarning_ =
            QStringLiteral(
                "設定ファイル「%1」に%2。次に設定を保存するとき、元のファイルは同じフォルダーに"
                "「%3」などの名前で残します。")
                .arg(FileName, reason, QFileInfo(FileName).fileName() + QStringLiteral(".bak"));
    }
}

void TPavluneConfig::Save()
{
    platform::MemIniFile ini(FileName);
    // Everything read from the old file is discarded, including left-out entries and any other
    // sections; this is why the old file may first be copied aside.
    ini.Clear();
    for (std::size_t position = 0; position < KeyConfigs.size(); ++position)
        WriteEntry(ini, EntrySection(position), KeyConfigs[position]);
    ini.WriteBool(StartupSection, QStringLiteral("Minimized"), Minimized);

    // The copy is made before the file is written. If the copy throws, the file is not written and
    // the flag stays set.
    if (keepOldFile_)
        KeepOldFileAside();
    ini.UpdateFile();
}

void TPavluneConfig::KeepOldFileAside()
{
    if (QFileInfo::exists(FileName)) {
        const QString backup = FreeBackupName(FileName);
        QFile old(FileName);
        if (!old.copy(backup)) {
            throw platform::Exception(
                QStringLiteral(
                    "設定ファイル「%1」の控えを「%2」に作れなかったため、設定を保存しませんでした。\n%3")
                    .arg(FileName, backup, old.errorString()));
        }
    }
    // Also reached when there is no file to copy; a failed copy throws before this line and leaves
    // the flag set.
    keepOldFile_ = false;
}

void TPavluneConfig::SetDefault()
{
    KeyConfigs.clear();
    // Task types 0 to 9: Ctrl and the digits 1, 2, ..., 9, 0; then two with Shift and Ctrl.
    for (std::int32_t taskType = ttHiragana; taskType <= ttUrlDecode; ++taskType) {
        // taskType 0 gives 0x30 + 1 = 0x31, 8 gives 0x39, and 9 gives 0x30 + 10 % 10 = 0x30.
        const auto key = static_cast<std::uint16_t>(0x30 + (taskType + 1) % 10);
        KeyConfigs.emplace_back(taskType, false, true, false, key, true, DefaultCaption(taskType),
                                tgAll);
    }
    // The last two entries reuse the first two digit keys with Shift added to Ctrl.
    KeyConfigs.emplace_back(ttKanaFullWidth, true, true, false, 0x31, true,
                            DefaultCaption(ttKanaFullWidth), tgAll);
    KeyConfigs.emplace_back(ttCapitalize, true, true, false, 0x32, true,
                            DefaultCaption(ttCapitalize), tgAll);
    Minimized = false;
}

}  // namespace pavlune
