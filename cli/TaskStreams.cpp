#include "cli/TaskStreams.h"

#include "cli/ConversionChanges.h"
#include "cli/Utf8CharMap.h"
#include "cli/Utf8Codec.h"
#include "cli/Utf8Text.h"
#include "conversion/PercentCoding.h"
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace cli {

namespace {

// Units of decoded text waiting for the conversion.
class UnitBuffer {
public:
    char16_t* Grow(std::size_t more)
    {
        if (size_ + more > capacity_) {
            capacity_ = std::max(capacity_ * 2, size_ + more);
            auto bigger = std::make_unique<char16_t[]>(capacity_);
            std::copy(units_.get(), units_.get() + size_, bigger.get());
            units_ = std::move(bigger);
        }
        return units_.get() + size_;
    }
    void Added(std::size_t count) { size_ += count; }
    void DropFront(std::size_t count)
    {
        std::copy(units_.get() + count, units_.get() + size_, units_.get());
        size_ -= count;
    }
    const char16_t* Data() const { return units_.get(); }
    std::size_t Size() const { return size_; }

private:
    std::unique_ptr<char16_t[]> units_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void Decode(std::string_view utf8, UnitBuffer& units)
{
    std::size_t written = 0;
    DecodeUtf8(utf8, units.Grow(utf8.size()), written);
    units.Added(written);
}

// The HTML unescapes change nothing but runs that start with "&": those are handed to the
// library, each up to the first place where no run of "&", up to nine letters and ";" ("&amp;quot;"
// is the longest they turn back) reaches across; the text between is copied as it is.
class HtmlUnescapeStream : public TextStream {
public:
    explicit HtmlUnescapeStream(Conversion conversion) : conversion_(std::move(conversion)) {}

    void Put(std::string_view utf8, bool last, Utf8Output& out) override
    {
        std::string joined;
        if (!kept_.empty()) {
            joined = std::move(kept_) + std::string(utf8);
            kept_.clear();
            utf8 = joined;
        }
        const char* const begin = utf8.data();
        const char* const end = begin + utf8.size();
        const char* at = begin;
        while (at < end) {
            const auto* ampersand =
                static_cast<const char*>(std::memchr(at, '&', std::size_t(end - at)));
            if (ampersand == nullptr)
                ampersand = end;
            out.AppendBytes(at, std::size_t(ampersand - at));
            if (ampersand == end)
                break;
            const char* cut = ampersand + 1;
            while (cut < end && !MayCut(begin, cut, end))
                ++cut;
            if (cut == end && !last && !MayCut(begin, cut, end)) {
                kept_.assign(ampersand, end);  // its end is still to come
                return;
            }
            AppendText(out, conversion_(QString::fromUtf8(ampersand, cut - ampersand)));
            at = cut;
        }
    }

private:
    // Whether the text may be cut before `cut` (at the end, before whatever follows).
    static bool MayCut(const char* begin, const char* cut, const char* end)
    {
        if (cut < end) {
            const auto next = static_cast<unsigned char>(*cut);
            if ((next & 0xC0) == 0x80)
                return false;  // inside a character
            const bool letter = (next | 0x20) >= 'a' && (next | 0x20) <= 'z';
            if (!letter && next != ';')
                return true;
        }
        // No "&" among the nine bytes before: a character of several bytes ends a run anyway.
        for (const char* at = std::max(begin, cut - 9); at < cut; ++at)
            if (*at == '&')
                return false;
        return true;
    }

    Conversion conversion_;
    std::string kept_;
};

// The URL escapes: the text in the system code page, each byte escaped.
class EscapeStream : public TextStream {
public:
    explicit EscapeStream(QByteArray (*escape)(const QByteArray&))
        : escape_(escape), encoder_(platform::CodePageSystem)
    {}

    void Put(std::string_view utf8, bool last, Utf8Output& out) override
    {
        if (platform::SystemCodePage() ==
            platform::CodePageUtf8) {  // the input is the bytes already
            const QByteArray escaped =
                escape_(QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size())));
            out.AppendBytes(escaped.constData(), std::size_t(escaped.size()));
            return;
        }
        Decode(utf8, units_);
        const QByteArray escaped =
            escape_(encoder_.Encode(QStringView(units_.Data(), qsizetype(units_.Size())), last));
        out.AppendBytes(escaped.constData(), std::size_t(escaped.size()));
        units_.DropFront(units_.Size());
    }

private:
    QByteArray (*escape_)(const QByteArray&);
    platform::CodePageEncoder encoder_;
    UnitBuffer units_;
};

// The URL unescapes: the text's bytes (UTF-8, or the system code page for the form style)
// percent-decoded and read in the system code page. An escape cut between two pieces waits
// for the rest; positions in messages count the bytes of all pieces.
class UnescapeStream : public TextStream {
public:
    enum class Style { Url, Form };

    explicit UnescapeStream(Style style)
        : style_(style),
          escapeCodePage_(style == Style::Url ? platform::CodePageUtf8 : platform::CodePageSystem),
          decoder_(platform::CodePageSystem)
    {
        if (style == Style::Form)
            encoder_ = std::make_unique<platform::CodePageEncoder>(platform::CodePageSystem);
    }

    void Put(std::string_view utf8, bool last, Utf8Output& out) override
    {
        if (style_ == Style::Url) {
            pending_.append(utf8.data(),
                            qsizetype(utf8.size()));  // a valid text's UTF-8 bytes are the input
        } else {
            Decode(utf8, units_);
            pending_.append(
                encoder_->Encode(QStringView(units_.Data(), qsizetype(units_.Size())), last));
            units_.DropFront(units_.Size());
        }
        // Everything before a bad escape is converted and written before the library reports it.
        bool bad = false;
        const qsizetype whole = WholeEscapes(pending_, last, bad);
        const QByteArray bytes =
            PercentCoding::Decode(pending_.left(whole), escapeCodePage_, bytesBefore_);
        bytesBefore_ += whole;
        pending_.remove(0, whole);
        AppendText(out, decoder_.Decode(bytes, last && !bad));
        if (bad)
            PercentCoding::Decode(pending_, escapeCodePage_, bytesBefore_);  // throws
    }

private:
    static bool IsHexDigit(char c)
    {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    }

    // How many bytes come before the first escape that is bad (then `bad` is set) or, unless
    // the bytes are the last, still waits for bytes: "%%" and "%XX" are never cut.
    static qsizetype WholeEscapes(const QByteArray& bytes, bool last, bool& bad)
    {
        const char* const begin = bytes.constData();
        const char* const end = begin + bytes.size();
        const char* at = begin;
        for (;;) {
            at = static_cast<const char*>(std::memchr(at, '%', std::size_t(end - at)));
            if (at == nullptr)
                return bytes.size();
            const qsizetype length = at + 1 < end && at[1] == '%' ? 2 : 3;
            if (end - at < length) {
                bad = last;
                return at - begin;
            }
            if (length == 3 && !(IsHexDigit(at[1]) && IsHexDigit(at[2]))) {
                bad = true;
                return at - begin;
            }
            at += length;
        }
    }

    Style style_;
    unsigned escapeCodePage_;
    std::unique_ptr<platform::CodePageEncoder> encoder_;
    platform::CodePageDecoder decoder_;
    UnitBuffer units_;
    QByteArray pending_;
    qsizetype bytesBefore_ = 0;
};

}  // namespace

std::unique_ptr<TextStream> TextStreamFor(const Task& task, Target target)
{
    switch (task.kind) {
    case TaskKind::UrlEscape:
        return std::make_unique<EscapeStream>(task.id == TaskId::UrlEscape
                                                  ? StringUtility::HTTPEncode
                                                  : TStringConvertFunction::ConvUrlEscapeBytes);
    case TaskKind::UrlUnescape:
        return std::make_unique<UnescapeStream>(task.id == TaskId::UrlUnescape
                                                    ? UnescapeStream::Style::Url
                                                    : UnescapeStream::Style::Form);
    case TaskKind::HtmlUnescape:
        return std::make_unique<HtmlUnescapeStream>(ConversionFor(task, target));
    case TaskKind::CharMap:
    case TaskKind::CharMapAfterFirst:
        break;
    }
    // Built once per task: asking the conversion about every character takes a while. The
    // maps are left to the end of the process rather than taken apart at exit.
    static auto& maps =
        *new std::map<std::pair<TaskId, Target>, std::shared_ptr<const Utf8CharMap>>;
    auto& map = maps[{task.id, target}];
    if (!map)
        map = std::make_shared<const Utf8CharMap>(
            ConversionChanges(*CharConversionFor(task, target), ConversionChanges::Reach::Bmp)
                .Changes());
    CharMapStream::First first;
    if (auto firstConversion = FirstCharConversionFor(task)) {
        first = [convert = std::move(*firstConversion)](std::string_view character,
                                                        Utf8Output& out) {
            AppendText(out,
                       convert(QString::fromUtf8(character.data(), qsizetype(character.size()))));
        };
    }
    return std::make_unique<CharMapStream>(map, std::move(first));
}

std::unique_ptr<TextStream> TextStreamFor(std::string_view task, Target target)
{
    const Task* const known = TaskNamed(task);
    return known ? TextStreamFor(*known, target) : nullptr;
}

}  // namespace cli
