#include "cli/TextStream.h"

#include "cli/Utf8CharMap.h"
#include "cli/Utf8Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace cli {

Utf8Output::Utf8Output(Sink sink, std::size_t blockSize)
    : sink_(std::move(sink)), block_(std::max<std::size_t>(blockSize, 4))
{}

void Utf8Output::Append(std::u16string_view text)
{
    const char16_t* in = text.data();
    const char16_t* const end = in + text.size();
    while (in < end) {
        used_ =
            std::size_t(EncodeUtf8(in, end, block_.data() + used_, block_.data() + block_.size()) -
                        block_.data());
        if (in < end)
            Flush();
    }
}

void Utf8Output::AppendBytes(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const std::size_t room = std::min(size, block_.size() - used_);
        std::memcpy(block_.data() + used_, bytes, room);
        used_ += room;
        bytes += room;
        size -= room;
        if (size > 0)
            Flush();
    }
}

char* Utf8Output::Reserve(std::size_t size)
{
    if (used_ + size > block_.size())
        Flush();
    if (size > block_.size())
        block_.Replace(size);  // empty: just flushed
    return block_.data() + used_;
}

void Utf8Output::Flush()
{
    if (used_ > 0 && !sink_(block_.data(), used_))
        throw OutputFailure{};
    used_ = 0;
}

CharMapStream::CharMapStream(std::shared_ptr<const Utf8CharMap> map, First first)
    : map_(std::move(map)), first_(std::move(first))
{}

void CharMapStream::Put(std::string_view utf8, bool last, Utf8Output& out)
{
    if (first_ && !utf8.empty()) {
        const std::size_t length = Utf8LengthOf(static_cast<unsigned char>(utf8[0]));
        first_(utf8.substr(0, length), out);
        utf8.remove_prefix(length);
        first_ = nullptr;
    }
    if (!kept_.empty()) {  // a kana kept back from the last piece meets what follows it
        kept_.append(utf8);
        const std::string joined = std::move(kept_);
        kept_.clear();
        Convert(joined, last, out);
    } else {
        Convert(utf8, last, out);
    }
}

// Goes in steps that keep the output in the caches: a piece of input at a time.
void CharMapStream::Convert(std::string_view utf8, bool last, Utf8Output& out)
{
    while (!utf8.empty()) {
        std::size_t size = std::min(InputPiece, utf8.size());
        while (size < utf8.size() && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80)
            --size;
        char* end = out.Reserve(size * Utf8CharMap::MaxGrowth + 8);
        const bool all = size == utf8.size();
        const std::size_t done = map_->Apply(utf8.substr(0, size), last && all, end);
        out.Commit(end);
        if (done < size && all) {
            kept_.assign(utf8.substr(done));
            return;
        }
        // A kana held back at the end of a step meets its mark in the next one.
        utf8.remove_prefix(done);
    }
}

Utf8InputStream::Utf8InputStream(TextStream& stream, Utf8Output& out, std::size_t blockSize)
    : stream_(stream), out_(out), buffer_(blockSize + 4)
{}

void Utf8InputStream::Commit(std::size_t size, bool last)
{
    const std::string_view bytes(buffer_.data(), kept_ + size);
    const std::size_t complete = last ? bytes.size() : CompleteUtf8Length(bytes);
    Convert(bytes.substr(0, complete), last);
    kept_ = bytes.size() - complete;
    std::memmove(buffer_.data(), buffer_.data() + complete, kept_);
    if (last)
        out_.Flush();
}

void Utf8InputStream::Put(std::string_view bytes, bool last)
{
    do {
        const std::size_t size = std::min(bytes.size(), SpaceSize());
        std::memcpy(Space(), bytes.data(), size);
        bytes.remove_prefix(size);
        Commit(size, last && bytes.empty());
    } while (!bytes.empty());
}

void Utf8InputStream::Convert(std::string_view bytes, bool last)
{
    // Each piece is checked right before it is converted, while it is still in the nearest cache.
    const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
    };
    std::size_t at = 0;
    do {
        std::size_t end = std::min(at + InputPiece, bytes.size());
        // Cut before a character's lead byte; more than three continuations in a row are not
        // UTF-8, and the check finds them wherever the cut falls.
        for (int back = 0; back < 3 && end < bytes.size() && continues(end); ++back)
            --end;
        if (end < bytes.size() && continues(end))
            end = at + InputPiece;
        const std::string_view part = bytes.substr(at, end - at);
        const std::size_t invalid = FindInvalidUtf8(part);
        if (invalid != std::string_view::npos) {
            stream_.Put(part.substr(0, invalid), false, out_);
            out_.Flush();
            throw NotUtf8{consumed_ + at + invalid};
        }
        try {
            stream_.Put(part, last && end == bytes.size(), out_);
        } catch (const OutputFailure&) {
            throw;
        } catch (...) {
            out_.Flush();  // what came before the fault
            throw;
        }
        at = end;
    } while (at < bytes.size());
    consumed_ += bytes.size();
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<Fault> ConvertStandardStreams(TextStream& stream)
{
    // A regular file is read like a pipe, not mapped: a mapping's pages are each set up on
    // first touch, which on a virtual machine can cost more than copying them. Reads of a
    // megabyte and writes of two take fewer system calls, each of which costs as much as
    // converting some kilobytes there; the pieces converted stay small (InputPiece).
    constexpr std::size_t ReadSize = std::size_t(1) << 20, WriteSize = std::size_t(2) << 20;
    int writeError = 0;
    Utf8Output output(
        [&writeError](const char* data, std::size_t size) {
            const bool written = WriteAll(STDOUT_FILENO, data, size);
            writeError = written ? 0 : errno;
            return written;
        },
        WriteSize);
    Utf8InputStream input(stream, output, ReadSize);
    try {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, input.Space(), input.SpaceSize());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Fault{FaultKind::CannotRead, {}, errno};
            input.Commit(std::size_t(got), got == 0);
            if (got == 0)
                return std::nullopt;
        }
    } catch (const NotUtf8& fault) {
        return Fault{FaultKind::NotUtf8, std::to_string(fault.offset)};
    } catch (const OutputFailure&) {
        return Fault{FaultKind::CannotWrite, {}, writeError};
    }
}

}  // namespace cli
