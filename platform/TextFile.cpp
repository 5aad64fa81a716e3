#include "platform/TextFile.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <QFile>
#include <QFileInfo>

#include <unicode/ucsdet.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// ---- Decoding -------------------------------------------------------------------------

struct ByteOrderMark {
    const char* bytes;
    int size;
    unsigned codePage;
};

constexpr ByteOrderMark ByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, CodePageUtf8},
    {"\xFF\xFE", 2, CodePageUtf16LE},
    {"\xFE\xFF", 2, CodePageUtf16BE},
};

const ByteOrderMark* FindByteOrderMark(const QByteArray& bytes)
{
    for (const ByteOrderMark& mark : ByteOrderMarks)
        if (bytes.startsWith(QByteArrayView(mark.bytes, mark.size)))
            return &mark;
    return nullptr;
}

const ByteOrderMark* ByteOrderMarkOf(unsigned codePage)
{
    for (const ByteOrderMark& mark : ByteOrderMarks)
        if (mark.codePage == codePage)
            return &mark;
    return nullptr;
}

// ISO-2022-JP is pure 7-bit and switches into JIS X 0208 (or JIS Roman) by escape sequences;
// such a file is also valid UTF-8, so it has to be recognised before the system code page.
bool LooksLikeIso2022Jp(const QByteArray& bytes)
{
    if (!bytes.contains('\x1B'))
        return false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return bytes.contains("\x1B$B") || bytes.contains("\x1B$@") || bytes.contains("\x1B(J");
}

struct Candidate {
    unsigned codePage;
    QString text;
};

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

unsigned CodePageOfDetectedCharset(const char* name)
{
    if (std::strcmp(name, "Shift_JIS") == 0)
        return CodePageWindows31J;
    if (std::strcmp(name, "EUC-JP") == 0)
        return CodePageEucJp;
    if (std::strcmp(name, "UTF-8") == 0)
        return CodePageUtf8;
    return 0;
}

// Several code pages decode the bytes without error: ICU's statistical detector picks the
// likeliest. It looks at a sample starting at the first non-ASCII byte, which is where the
// evidence is and keeps a large file from being scanned once more.
std::size_t ChooseByDetector(const QByteArray& bytes, const std::vector<Candidate>& candidates)
{
    constexpr qsizetype SampleSize = 1 << 20;
    qsizetype start = 0;
    while (start < bytes.size() && static_cast<unsigned char>(bytes[start]) < 0x80)
        ++start;
    const qsizetype length = std::min(SampleSize, bytes.size() - start);

    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&error));
    ucsdet_setText(detector.get(), bytes.constData() + start, static_cast<int32_t>(length), &error);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &error);
    if (U_FAILURE(error))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &error);
        if (U_FAILURE(error))
            return 0;
        const unsigned codePage = CodePageOfDetectedCharset(name);
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (candidates[c].codePage == codePage)
                return c;
    }
    return 0;  // the detector has no opinion: the first candidate, Windows-31J, is the commonest
}

// Decodes bytes that carry no byte-order mark; returns the text and fills in the code page.
QString DecodeWithoutMark(const QByteArray& bytes, TextFileContent& content)
{
    bool valid = false;
    if (LooksLikeIso2022Jp(bytes)) {
        QString text = AnsiToUTF16Checked(bytes, CodePageIso2022Jp, &valid);
        if (valid) {
            content.format.codePage = CodePageIso2022Jp;
            return text;
        }
    }

    const unsigned system = SystemCodePage();
    QString systemText = AnsiToUTF16Checked(bytes, system, &valid);
    content.format.codePage = system;
    if (valid)
        return systemText;

    // Japanese files from Windows or older Unix systems; and UTF-8 when the system is not.
    std::vector<Candidate> candidates;
    for (unsigned codePage : {CodePageWindows31J, CodePageEucJp, CodePageUtf8}) {
        if (codePage == system)
            continue;
        QString text = AnsiToUTF16Checked(bytes, codePage, &valid);
        if (valid)
            candidates.push_back({codePage, std::move(text)});
    }
    if (candidates.empty()) {
        content.lossy = true;
        return systemText;
    }
    const std::size_t chosen = candidates.size() == 1 ? 0 : ChooseByDetector(bytes, candidates);
    content.format.codePage = candidates[chosen].codePage;
    return std::move(candidates[chosen].text);
}

// Splits once into lines; the break style is that of the first break, and each of
// CR LF, CR and LF ends one line.
void SplitLines(const QString& text, TextFileContent& content)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    bool styleKnown = false;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        content.lines.append(QString(data + lineStart, i - lineStart));
        const bool crLf = c == u'\r' && i + 1 < size && data[i + 1] == u'\n';
        if (!styleKnown) {
            content.format.lineBreak = crLf         ? LineBreak::CrLf
                                       : c == u'\r' ? LineBreak::Cr
                                                    : LineBreak::Lf;
            styleKnown = true;
        }
        if (crLf)
            ++i;
        lineStart = i + 1;
    }
    content.format.finalLineBreak = lineStart == size;
    if (lineStart < size)
        content.lines.append(QString(data + lineStart, size - lineStart));
}

QLatin1StringView LineBreakText(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::CrLf:
        return QLatin1StringView("\r\n");
    case LineBreak::Cr:
        return QLatin1StringView("\r");
    case LineBreak::Lf:
        break;
    }
    return QLatin1StringView("\n");
}

QString JoinLines(const QStringList& lines, const TextFileFormat& format)
{
    const QLatin1StringView lineBreak = LineBreakText(format.lineBreak);
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + lineBreak.size();
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += lineBreak;
        text += lines[i];
    }
    if (format.finalLineBreak && !lines.isEmpty())
        text += lineBreak;
    return text;
}

}  // namespace

TextFileContent DecodeTextFile(QByteArray bytes)
{
    TextFileContent content;
    content.format.codePage = SystemCodePage();
    content.format.lineBreak = LineBreak::Lf;  // a file with no break yet gets the Linux one
    if (bytes.isEmpty())
        return content;

    QString text;
    if (const ByteOrderMark* mark = FindByteOrderMark(bytes)) {
        content.format.codePage = mark->codePage;
        content.format.byteOrderMark = true;
        bool valid = false;
        const QByteArray body =
            QByteArray::fromRawData(bytes.constData() + mark->size, bytes.size() - mark->size);
        text = AnsiToUTF16Checked(body, mark->codePage, &valid);
        content.lossy = !valid;
    } else {
        text = DecodeWithoutMark(bytes, content);
    }
    // A large file's bytes are no longer needed once decoded; the lines take as much again.
    bytes = QByteArray();
    SplitLines(text, content);
    return content;
}

TextFileContent DecodeTextFileAs(QByteArray bytes, unsigned codePage)
{
    TextFileContent content;
    content.format.codePage = codePage == CodePageSystem ? SystemCodePage() : codePage;
    content.format.lineBreak = LineBreak::Lf;
    if (bytes.isEmpty())
        return content;

    qsizetype skipped = 0;
    const ByteOrderMark* mark = FindByteOrderMark(bytes);
    if (mark != nullptr && mark->codePage == content.format.codePage) {
        content.format.byteOrderMark = true;
        skipped = mark->size;
    }
    bool valid = false;
    const QByteArray body =
        QByteArray::fromRawData(bytes.constData() + skipped, bytes.size() - skipped);
    const QString text = AnsiToUTF16Checked(body, content.format.codePage, &valid);
    content.lossy = !valid;
    bytes = QByteArray();
    SplitLines(text, content);
    return content;
}

QByteArray EncodeTextFile(const QStringList& lines, const TextFileFormat& format, bool* complete)
{
    bool held = true;
    QByteArray bytes = UTF16ToAnsiChecked(JoinLines(lines, format), format.codePage, &held);
    if (complete != nullptr)
        *complete = held;
    if (format.byteOrderMark) {
        if (const ByteOrderMark* mark = ByteOrderMarkOf(format.codePage))
            bytes.prepend(mark->bytes, mark->size);
    }
    return bytes;
}

bool CanEncodeTextFile(const QStringList& lines, const TextFileFormat& format)
{
    // The Unicode forms hold every character; only half of a surrogate pair has no code. A
    // scan is enough there, where encoding and decoding a large text would cost its size twice.
    const unsigned codePage =
        format.codePage == CodePageSystem ? SystemCodePage() : format.codePage;
    if (codePage == CodePageUtf8 || codePage == CodePageUtf16LE || codePage == CodePageUtf16BE) {
        return std::all_of(lines.begin(), lines.end(),
                           [](const QString& line) { return QStringView(line).isValidUtf16(); });
    }
    return std::all_of(lines.begin(), lines.end(), [&format](const QString& line) {
        bool complete = true;
        UTF16ToAnsiChecked(line, format.codePage, &complete);
        return complete;
    });
}

namespace {

QByteArray ReadWholeFile(const QString& fileName)
{
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("ファイル \"%1\" を読み込めません: %2")
                            .arg(fileName, file.errorString()));
    return bytes;
}

}  // namespace

TextFileContent ReadTextFile(const QString& fileName)
{
    return DecodeTextFile(ReadWholeFile(fileName));
}

TextFileContent ReadTextFileAs(const QString& fileName, unsigned codePage)
{
    return DecodeTextFileAs(ReadWholeFile(fileName), codePage);
}

void WriteTextFile(const QString& fileName, const QStringList& lines, const TextFileFormat& format)
{
    WriteFileAtomically(fileName, EncodeTextFile(lines, format));
}

}  // namespace platform
