#pragma once

#include <QString>

namespace mirabek {

// Whether Mirabek remembers its editor font and its window placement between runs, and what it
// remembered, kept in <configuration folder>/Kestrino/Mirabek/mirabek.ini. A record lives for one
// step: constructing it reads the file, destroying it writes the file back.
class TMirabekGeneralConfig {
public:
    // Sets the defaults, then reads the file when there is one. Throws platform::Exception when
    // the file exists but cannot be read; nothing is then written, so the file stays as it was.
    TMirabekGeneralConfig();
    // Writes the file, keeping every other section and key it holds. Never throws: a file that
    // cannot be written goes to the application's error display; when the folder cannot be
    // created nothing is written and nothing is said.
    virtual ~TMirabekGeneralConfig();

    TMirabekGeneralConfig(const TMirabekGeneralConfig&) = delete;
    TMirabekGeneralConfig& operator=(const TMirabekGeneralConfig&) = delete;

    bool SaveFont;
    int FontSize;  // points
    QString FontName;
    bool SaveWindow;
    int WindowWidth;
    int WindowHeight;
    int WindowLeft;
    int WindowTop;

    static QString GeneralConfigPath();

private:
    void Load();
    void Save() const;
};

}  // namespace mirabek
