// libFuzzer target over the editor's file round trip: any file, loaded, saved and loaded
// again, has the same lines, line break style, final break and encoding; and the saved bytes
// are the file's own, with only these differences: every line break is written in the
// file's style, and a code that its code page maps to the same character as another code
// is written as the code the character encodes to. Saving the reloaded file changes nothing.
// ICU's tables read a few codes they cannot write (EUC-JP 8E E0-E2 and 8F A2 C3; in
// ISO-2022-JP the extension rows 89-92 and the half-width kana of ESC ( I): a file holding
// them is refused as a whole, with its message, and nothing is written.
//
// A file without a mark is read in the system code page whenever its bytes are valid there.
// Rewriting a code or a break can make them valid there when they were not before (EUC-JP
// FC FB, an IBM extension for U+FFE2, is written as A2 CC, which Windows-31J reads as two
// half-width kana), and such a file then reads in the system code page. The bytes are still
// right and a later save keeps them; only such a rewritten file may change its encoding.
#include "editor/EditorDocument.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"
#include "platform/TextFile.h"

#include "tests/support/FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>

using namespace platform;

namespace {

// How a code page's bytes are cut into codes: a byte that starts a two- or three-byte code
// takes its trail bytes with it. (Only files that decode without loss are cut.)
using Token = QByteArray;

std::vector<Token> Tokens(const QByteArray& bytes, unsigned codePage)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        qsizetype length = 1;
        if (codePage == CodePageUtf16LE || codePage == CodePageUtf16BE)
            length = 2;
        else if (codePage == CodePageWindows31J)
            length = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
        else if (codePage == CodePageEucJp)
            length = lead == 0x8F ? 3 : lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE) ? 2 : 1;
        tokens.push_back(bytes.mid(i, length));
        i += length;
    }
    return tokens;
}

QByteArray Code(std::initializer_list<int> bytes)
{
    QByteArray code;
    for (const int byte : bytes)
        code += char(byte);
    return code;
}

// What ICU's table for a code page says about its codes: the codes that decode to a
// character which encodes to another code, and the characters that decode from some code
// but encode to none (files holding them cannot be saved in their own encoding).
struct CodePageFacts {
    std::map<Token, Token> duplicates;
    std::vector<bool> unwritable = std::vector<bool>(0x10000);
};

CodePageFacts FactsOf(unsigned codePage)
{
    CodePageFacts facts;
    const auto note = [&](const QByteArray& code, qsizetype escapeSize = 0) {
        bool valid = false;
        const QString text = AnsiToUTF16Checked(code, codePage, &valid);
        if (!valid || text.size() != 1)
            return;
        const QByteArray canonical = UTF16ToAnsi(text, codePage);
        if (AnsiToUTF16(canonical, codePage) != text)
            facts.unwritable[text[0].unicode()] = true;
        else if (canonical != code && escapeSize == 0)
            facts.duplicates.emplace(code, canonical);
    };
    if (codePage == CodePageIso2022Jp) {
        for (const QByteArray& escape : {QByteArray("\x1B$B"), QByteArray("\x1B$@")})
            for (int a = 0x21; a < 0x7F; ++a)
                for (int b = 0x21; b < 0x7F; ++b)
                    note(escape + Code({a, b}), escape.size());
        for (int a = 0x21; a < 0x7F; ++a)
            note(QByteArray("\x1B(I") + Code({a}), 3);
        return facts;
    }
    if (codePage != CodePageWindows31J && codePage != CodePageEucJp)
        return facts;
    for (int a = 0; a < 256; ++a) {
        note(Code({a}));
        for (int b = 0; b < 256; ++b) {
            note(Code({a, b}));
            if (codePage == CodePageEucJp && a == 0x8F)
                for (int c = 0xA1; c < 0xFF; ++c)
                    note(Code({a, b, c}));
        }
    }
    return facts;
}

const CodePageFacts& Facts(unsigned codePage)
{
    static std::map<unsigned, CodePageFacts> known;
    auto found = known.find(codePage);
    if (found == known.end())
        found = known.emplace(codePage, FactsOf(codePage)).first;
    return found->second;
}

bool HoldsUnwritable(const QStringList& lines, unsigned codePage)
{
    const std::vector<bool>& unwritable = Facts(codePage).unwritable;
    for (const QString& line : lines)
        for (const QChar c : line)
            if (unwritable[c.unicode()])
                return true;
    return false;
}

Token Unit(char16_t c, unsigned codePage)
{
    if (codePage == CodePageUtf16LE)
        return Code({c & 0xFF, c >> 8});
    if (codePage == CodePageUtf16BE)
        return Code({c >> 8, c & 0xFF});
    return Code({c});
}

// The bytes the save should write for a file: its breaks in its style, its codes canonical.
QByteArray ExpectedSave(const QByteArray& file, const TextFileFormat& format)
{
    const unsigned codePage = format.codePage;
    const Token cr = Unit(u'\r', codePage);
    const Token lf = Unit(u'\n', codePage);
    const QByteArray lineBreak = format.lineBreak == LineBreak::CrLf ? cr + lf
                                 : format.lineBreak == LineBreak::Cr ? cr
                                                                     : lf;
    const std::map<Token, Token>& duplicates = Facts(codePage).duplicates;
    const std::vector<Token> tokens = Tokens(file, codePage);
    QByteArray expected;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == cr || tokens[i] == lf) {
            if (tokens[i] == cr && i + 1 < tokens.size() && tokens[i + 1] == lf)
                ++i;
            expected += lineBreak;
        } else if (const auto found = duplicates.find(tokens[i]); found != duplicates.end()) {
            expected += found->second;
        } else {
            expected += tokens[i];
        }
    }
    return expected;
}

QStringList Lines(const editor::EditorDocument& document)
{
    QStringList lines;
    for (int i = 0; i < document.Count(); ++i)
        lines.append(document[i]);
    return lines;
}

// What a broken invariant shows: each document's encoding and its lines' code units.
QString Describe(const editor::EditorDocument& document)
{
    const TextFileFormat& format = document.Format();
    QString text = QStringLiteral("code page %1, mark %2, break %3, final break %4, lossy %5:")
                       .arg(format.codePage)
                       .arg(format.byteOrderMark)
                       .arg(int(format.lineBreak))
                       .arg(format.finalLineBreak)
                       .arg(document.LoadWasLossy());
    for (const QString& line : Lines(document)) {
        text += QStringLiteral("\n   ");
        for (const QChar c : line)
            text += QStringLiteral(" %1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return text;
}

bool SameFormat(const TextFileFormat& a, const TextFileFormat& b)
{
    return a.codePage == b.codePage && a.byteOrderMark == b.byteOrderMark &&
           a.lineBreak == b.lineBreak && a.finalLineBreak == b.finalLineBreak;
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    Require(file.open(QIODevice::ReadOnly), "the saved file can be read");
    return file.readAll();
}

struct Files {
    QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/kestrino-fuzz-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/kestrino-fuzz-XXXXXX")};
    QString original = folder.filePath(QStringLiteral("original.txt"));
    QString saved = folder.filePath(QStringLiteral("saved.txt"));
    QString savedAgain = folder.filePath(QStringLiteral("saved-again.txt"));
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr unsigned CodePages[] = {CodePageUtf8, CodePageWindows31J, CodePageEucJp};
    SetSystemCodePage(CodePages[data[0] % 3]);
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static const auto files = std::make_unique<Files>();
    {
        QFile out(files->original);
        Require(out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    out.write(file) == file.size(),
                "the input file is written");
    }

    QFile::remove(files->saved);
    editor::EditorDocument loaded;
    loaded.LoadFromFile(files->original);
    try {
        loaded.SaveToFile(files->saved);
    } catch (const Exception& e) {
        // Only text that stands in for undecodable bytes, or a character the code page reads
        // but cannot write, may keep a file from being saved in its own encoding.
        Require(loaded.LoadWasLossy() || HoldsUnwritable(Lines(loaded), loaded.Format().codePage),
                "a file that loaded whole saves",
                e.Message() + QStringLiteral("\n  ") + Describe(loaded));
        Require(!QFile::exists(files->saved), "a refused save writes nothing");
        return 0;
    }

    editor::EditorDocument reloaded;
    reloaded.LoadFromFile(files->saved);
    const QByteArray saved = ReadAll(files->saved);
    // ISO-2022-JP spells the same text with escape sequences in more than one way.
    if (!loaded.LoadWasLossy() && loaded.Format().codePage != CodePageIso2022Jp)
        Require(saved == ExpectedSave(file, loaded.Format()), "the saved bytes are the file's own");
    if (reloaded.Format().codePage != loaded.Format().codePage) {
        Require(saved != file, "only a rewritten file reads in another code page",
                Describe(loaded));
        return 0;
    }

    const QString both =
        Describe(loaded) + QStringLiteral("\n  saved and loaded again: ") + Describe(reloaded);
    Require(Lines(reloaded) == Lines(loaded), "the saved file has the same lines", both);
    Require(SameFormat(reloaded.Format(), loaded.Format()),
            "the saved file has the same encoding and breaks", both);
    Require(!reloaded.LoadWasLossy(), "the saved file decodes whole", both);

    reloaded.SaveToFile(files->savedAgain);
    Require(ReadAll(files->savedAgain) == saved, "saving the saved file changes nothing");
    return 0;
}
