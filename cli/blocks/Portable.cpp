// The portable block loop and width runs: a byte at a time, on any processor.

#include "cli/blocks/Blocks.h"

namespace cli {
namespace {

// The bytes a shift makes of the second and third byte of the character whose lead is at
// lead, or 0 where it leaves them.
std::pair<unsigned char, unsigned char> ShiftedBytes(const Utf8Blocks& blocks,
                                                     const unsigned char* lead)
{
    for (std::size_t s = 0; s < blocks.shiftCount; ++s) {
        const Utf8Blocks::Shift& shift = blocks.shifts[s];
        if (lead[0] != shift.lead || (lead[1] & 0xFC) != shift.second)
            continue;
        const unsigned low = (lead[1] & 3u) << 6 | (lead[2] & 0x3Fu);
        if ((low >= shift.low[0] && low <= shift.high[0]) ||
            (low >= shift.low[1] && low <= shift.high[1])) {
            const unsigned moved = low + unsigned(shift.delta);
            return {std::uint8_t(shift.second | ((moved >> 6) & 3)),
                    std::uint8_t(0x80 | (moved & 0x3F))};
        }
    }
    return {0, 0};
}

// What the block loop writes for the byte at in; two bytes before it and one after are there.
unsigned char BlockByte(const Utf8Blocks& blocks, const unsigned char* in)
{
    const unsigned char byte = in[0];
    if (blocks.flips && byte >= blocks.flipLow && byte <= blocks.flipHigh)
        return byte ^ 0x20;
    if (const auto second = ShiftedBytes(blocks, in - 1).first)
        return second;
    if (const auto third = ShiftedBytes(blocks, in - 2).second)
        return third;
    return byte;
}

std::size_t WidenPortable(const unsigned char* in, unsigned char* out)
{
    std::size_t n = 0;
    for (; n < 16 && in[n] >= WidenableLow && in[n] <= WidenableHigh; ++n) {
        const char32_t wide = Widened(in[n]);
        out[3 * n] = std::uint8_t(0xE0 | (wide >> 12));
        out[3 * n + 1] = std::uint8_t(0x80 | ((wide >> 6) & 0x3F));
        out[3 * n + 2] = std::uint8_t(0x80 | (wide & 0x3F));
    }
    return n;
}

std::size_t NarrowPortable(const unsigned char* in, unsigned char* out)
{
    std::size_t n = 0;
    for (; n < 16; ++n, in += 3) {
        const char32_t c = char32_t((in[0] & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
        if ((in[0] & 0xF0) != 0xE0 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80)
            break;
        if (c == 0x3000)
            out[n] = ' ';
        else if (c >= 0xFF01 && c <= 0xFF5E)
            out[n] = std::uint8_t(c - 0xFF01 + 0x21);
        else
            break;
    }
    return n;
}

// The block loop converts 32 bytes at a time from the character at in (two bytes before it
// are there to look back on) until fewer than Utf8CharMap's reach are left or a block holds a
// marked byte, and returns how far it got, with out moved on as far: up to there, the
// output is right. A block's last character may be cut; its bytes are as many in and out.
const unsigned char* RunPortable(const Utf8Blocks& blocks, const unsigned char* in,
                                 const unsigned char* end, unsigned char*& out)
{
    while (end - in >= 33) {
        for (unsigned n = 0; n < 32; ++n) {
            if (MarkedByte(blocks, in + n)) {
                out += n;
                return in + n;
            }
            out[n] = BlockByte(blocks, in + n);
        }
        in += 32;
        out += 32;
    }
    return in;
}

Utf8BlockRun RunFor(const Utf8Blocks&)
{
    return RunPortable;
}

}  // namespace

const BlockKernels PortableKernels = {RunFor, WidenPortable, NarrowPortable, nullptr};

}  // namespace cli
