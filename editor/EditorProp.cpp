/*
 * Holds the defaults and limits of the editor's properties and moves them to and from an ini file
 * under keys of the form ident + '.' + name. VisitProperties names every property once with its
 * key. The same list drives Reader and Writer. Reader parses each stored text and leaves the
 * member as it was when the text does not have the expected form. Writer formats each member.
 * ReadFrom clamps the result with Bound after reading; ReadIni and WriteIni wrap ReadFrom and
 * WriteTo with a file loaded by name.
 */
#include "editor/EditorProp.h"

#include "platform/MemIniFile.h"

#include <algorithm>

namespace editor {

QString DefaultFollowStr()
{
    return QStringLiteral(u"、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ");
}

QString DefaultLeadStr()
{
    return QStringLiteral(u"（［｛「『([{｢");
}

QString DefaultPunctuationStr()
{
    return QStringLiteral(u"、。，．,.｡､");
}

// Clamps to 2..8, then clearing the low bit rounds down to an even count: 5 becomes 4, 7 becomes 6
// and 1 becomes 2, so the result is one of 2, 4, 6 or 8.
int BoundTabSpaceCount(int value)
{
    return std::clamp(value, 2, 8) & ~1;
}

int BoundWrapByte(int value)
{
    return std::clamp(value, 20, 250);
}

// Pulls each field into its range and leaves values already inside unchanged: a font size of 200
// becomes 144, and a leftbar of 0 columns becomes 1.
void TEditorProp::Bound()
{
    Caret.TabSpaceCount = BoundTabSpaceCount(Caret.TabSpaceCount);
    WrapOption.WrapByte = BoundWrapByte(WrapOption.WrapByte);
    Font.Size = std::clamp(Font.Size, 4, 144);
    Leftbar.Column = std::clamp(Leftbar.Column, 1, 10);
}

namespace {

// Reads and writes every property the same way: `visit(key, member)` for each.
template <typename Prop, typename Visitor>
void VisitProperties(Prop& p, Visitor&& visit)
{
    visit("Color.Text", p.Color.Text);
    visit("Color.Background", p.Color.Background);
    visit("Color.SelectText", p.Color.SelectText);
    visit("Color.SelectBackground", p.Color.SelectBackground);
    visit("Caret.FreeCaret", p.Caret.FreeCaret);
    visit("Caret.FreeRow", p.Caret.FreeRow);
    visit("Caret.AutoIndent", p.Caret.AutoIndent);
    visit("Caret.BackSpaceUnIndent", p.Caret.BackSpaceUnIndent);
    visit("Caret.InTab", p.Caret.InTab);
    visit("Caret.KeepCaret", p.Caret.KeepCaret);
    visit("Caret.LockScroll", p.Caret.LockScroll);
    visit("Caret.NextLine", p.Caret.NextLine);
    visit("Caret.TabIndent", p.Caret.TabIndent);
    visit("Caret.PrevSpaceIndent", p.Caret.PrevSpaceIndent);
    visit("Caret.SoftTab", p.Caret.SoftTab);
    visit("Caret.TabSpaceCount", p.Caret.TabSpaceCount);
    visit("Caret.SelMove", p.Caret.SelMove);
    visit("Font.Name", p.Font.Name);
    visit("Font.Size", p.Font.Size);
    visit("Leftbar.Visible", p.Leftbar.Visible);
    visit("Leftbar.Column", p.Leftbar.Column);
    visit("Leftbar.ZeroBase", p.Leftbar.ZeroBase);
    visit("Leftbar.Color", p.Leftbar.Color);
    visit("Leftbar.BkColor", p.Leftbar.BkColor);
    visit("Margin.Left", p.Margin.Left);
    visit("Margin.Top", p.Margin.Top);
    visit("Margin.Line", p.Margin.Line);
    visit("Margin.Character", p.Margin.Character);
    // The five marks share a Visible/Color pair, so one table of key prefixes and member pointers
    // gives keys such as Marks.EofMark.Visible and Marks.EofMark.Color; taking decltype of the
    // address keeps the pointers const when Prop is const.
    const std::pair<const char*, decltype(&p.Marks.RetMark)> marks[] = {
        {"Marks.RetMark", &p.Marks.RetMark},     {"Marks.EofMark", &p.Marks.EofMark},
        {"Marks.WrapMark", &p.Marks.WrapMark},   {"Marks.HideMark", &p.Marks.HideMark},
        {"Marks.Underline", &p.Marks.Underline},
    };
    for (const auto& [name, mark] : marks) {
        visit(QStringLiteral("%1.Visible").arg(QLatin1String(name)), mark->Visible);
        visit(QStringLiteral("%1.Color").arg(QLatin1String(name)), mark->Color);
    }
    visit("Ruler.Visible", p.Ruler.Visible);
    visit("Ruler.Color", p.Ruler.Color);
    visit("Ruler.BkColor", p.Ruler.BkColor);
    visit("Ruler.MarkColor", p.Ruler.MarkColor);
    visit("ScrollBars", p.ScrollBars);
    visit("WordWrap", p.WordWrap);
    visit("WrapOption.FollowPunctuation", p.WrapOption.FollowPunctuation);
    visit("WrapOption.FollowRetMark", p.WrapOption.FollowRetMark);
    visit("WrapOption.Leading", p.WrapOption.Leading);
    visit("WrapOption.WordBreak", p.WrapOption.WordBreak);
    visit("WrapOption.WrapByte", p.WrapOption.WrapByte);
    visit("WrapOption.FollowStr", p.WrapOption.FollowStr);
    visit("WrapOption.LeadStr", p.WrapOption.LeadStr);
    visit("WrapOption.PunctuationStr", p.WrapOption.PunctuationStr);
}

// With ident Editor and name Font.Size this gives the key Editor.Font.Size.
QString KeyOf(const QString& ident, const QString& name)
{
    return ident + u'.' + name;
}

// Colours as "#RRGGBB"; strings quoted so that the file's trimming keeps their spaces.
struct Reader {
    const platform::MemIniFile& ini;
    const QString& section;
    const QString& ident;

    // An absent key reads as an empty string, which every parser below rejects, so the member
    // keeps its current value.
    QString Raw(const QString& name) const
    {
        return ini.ReadString(section, KeyOf(ident, name), QString());
    }
    void operator()(const QString& name, bool& value) const
    {
        const QString raw = Raw(name);
        // Only the exact texts 1 and 0 are accepted; anything else, such as true, leaves the value
        // as it was.
        if (raw == u"1" || raw == u"0")
            value = raw == u"1";
    }
    void operator()(const QString& name, int& value) const
    {
        bool ok = false;
        // Decimal only: text that is not a whole number, or does not fit an int, fails and keeps
        // the old value.
        const int parsed = Raw(name).toInt(&ok, 10);
        if (ok)
            value = parsed;
    }
    void operator()(const QString& name, Rgb& value) const
    {
        const QString raw = Raw(name);
        bool ok = false;
        // Parses everything after the first character as hex, then insists on exactly seven
        // characters with a leading #: #FF8000 gives 0xFF8000, while FF8000 or #F80 is ignored.
        const unsigned parsed = raw.mid(1).toUInt(&ok, 16);
        if (ok && raw.size() == 7 && raw.startsWith(u'#'))
            value = parsed;
    }
    void operator()(const QString& name, QString& value) const
    {
        const QString raw = Raw(name);
        // Strips one quote from each end, so spaces inside the quotes survive the file's trimming;
        // an unquoted text is ignored.
        if (raw.size() >= 2 && raw.startsWith(u'"') && raw.endsWith(u'"'))
            value = raw.mid(1, raw.size() - 2);
    }
    void operator()(const QString& name, TScrollBars& value) const
    {
        // Starts at -1 so that a missing or non-numeric key, which leaves number untouched, falls
        // outside 0..3 and is rejected.
        int number = -1;
        (*this)(name, number);
        if (number >= 0 && number <= 3)
            value = static_cast<TScrollBars>(number);
    }
};

struct Writer {
    platform::MemIniFile& ini;
    const QString& section;
    const QString& ident;

    void operator()(const QString& name, bool value) const
    {
        ini.WriteBool(section, KeyOf(ident, name), value);
    }
    void operator()(const QString& name, int value) const
    {
        ini.WriteInteger(section, KeyOf(ident, name), value);
    }
    void operator()(const QString& name, Rgb value) const
    {
        // Only the low 24 bits are written, as six zero-padded upper-case hex digits: 0x00ff00
        // becomes #00FF00, the form Reader accepts.
        ini.WriteString(
            section, KeyOf(ident, name),
            QStringLiteral("#%1").arg(value & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    }
    void operator()(const QString& name, const QString& value) const
    {
        // The quotes are added without escaping; Reader removes only the outermost pair, so quotes
        // inside the text survive a round trip.
        ini.WriteString(section, KeyOf(ident, name), u'"' + value + u'"');
    }
    void operator()(const QString& name, TScrollBars value) const
    {
        ini.WriteInteger(section, KeyOf(ident, name), static_cast<int>(value));
    }
};

}  // namespace

void TEditorProp::ReadFrom(const platform::MemIniFile& ini, const QString& section,
                           const QString& ident)
{
    const Reader reader{ini, section, ident};
    // Turns either a string literal or a built key into a QString and hands the member to the
    // matching Reader overload.
    VisitProperties(*this, [&](const auto& name, auto& member) { reader(QString(name), member); });
    // Clamping after all keys are read keeps out-of-range stored values from reaching the editor.
    Bound();
}

void TEditorProp::WriteTo(platform::MemIniFile& ini, const QString& section,
                          const QString& ident) const
{
    const Writer writer{ini, section, ident};
    VisitProperties(*this,
                    [&](const auto& name, const auto& member) { writer(QString(name), member); });
}

void TEditorProp::ReadIni(const QString& fileName, const QString& section, const QString& ident)
{
    const platform::MemIniFile ini(fileName);
    ReadFrom(ini, section, ident);
}

void TEditorProp::WriteIni(const QString& fileName, const QString& section,
                           const QString& ident) const
{
    platform::MemIniFile ini(fileName);
    WriteTo(ini, section, ident);
    ini.UpdateFile();
}

}  // namespace editor
