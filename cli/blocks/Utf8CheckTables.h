/*
 * Nibble tables for a vector UTF-8 check that classifies each pair of adjacent bytes by three
 * lookups: the first byte's high nibble, its low nibble and the second byte's high nibble. A pair
 * is in a class only when all three entries hold its bit. For example, ASCII followed by a
 * continuation gives Byte1High TooLong, every Byte1Low entry holds TooLong through Carry, and
 * Byte2High[8..B] has TooLong, so the pair is TooLong.
 */
#pragma once

// What the vector UTF-8 checks of every width look up.

#include <array>
#include <cstdint>

namespace cli {
// The nibble tables of the check: the error classes a byte's high nibble, its low nibble and
// the high nibble of the byte after it can belong to.
namespace nibble_tables {
// TooLarge1000 and Overlong4 share bit 6. This works because Overlong4 sits only in Byte1Low[0]
// (lead F0) and TooLarge1000 only in Byte1Low[5..F] (leads F5..FF), so the low nibble tells them
// apart.
constexpr std::uint8_t TooShort = 1 << 0, TooLong = 1 << 1, Overlong3 = 1 << 2, TooLarge = 1 << 3,
                       Surrogate = 1 << 4, Overlong2 = 1 << 5, TooLarge1000 = 1 << 6,
                       Overlong4 = 1 << 6, TwoContinuations = 1 << 7;
// Every low nibble carries these three, so these classes depend only on the two high nibbles.
constexpr std::uint8_t Carry = TooShort | TooLong | TwoContinuations;
// Indexed by the first byte's high nibble. For example, lead C0 or C1 followed by 80..BF meets
// Overlong2 in all three tables.
constexpr std::array<std::uint8_t, 16> Byte1High = {TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TooShort | Overlong2,
                                                    TooShort,
                                                    TooShort | Overlong3 | Surrogate,
                                                    TooShort | TooLarge | TooLarge1000 | Overlong4};
// Indexed by the first byte's low nibble. For example, ED meets Surrogate at index D, and together
// with Byte2High[A] or [B] this flags ED A0..BF.
constexpr std::array<std::uint8_t, 16> Byte1Low = {Carry | Overlong3 | Overlong2 | Overlong4,
                                                   Carry | Overlong2,
                                                   Carry,
                                                   Carry,
                                                   Carry | TooLarge,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000 | Surrogate,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000};
// Indexed by the second byte's high nibble. A lead followed by 00..7F or C0..FF gives TooShort,
// and a continuation followed by a continuation always gets TwoContinuations.
constexpr std::array<std::uint8_t, 16> Byte2High = {
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge1000 | Overlong4,
    TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
    TooShort,
    TooShort,
    TooShort,
    TooShort};
}  // namespace nibble_tables

}  // namespace cli
