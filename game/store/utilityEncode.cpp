/*
 * Turns bytes into Base64 text and back. Encoding works through whole three-byte groups, so only
 * the last piece can end in "=". Decoding shifts six-bit values into an accumulator and empties it
 * after every fourth one, which is why padded pieces joined together still read as one text.
 */
#include "game/store/utilityEncode.h"

#include <array>
#include <cstdint>

namespace vm {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeReverse() {
    std::array<int8_t, 256> r{};
    // -1 marks a byte outside the alphabet; 0 would not do, as it is the value of "A".
    for (auto& v : r)
        v = -1;
    for (int i = 0; i < 64; ++i)
        r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return r;
}
constexpr auto kReverse = makeReverse();

void encodePiece(std::string_view in, std::string& out) {
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        uint32_t n =
            (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    size_t rest = in.size() - i;
    if (rest == 0) return;
    // The one or two bytes left over go to the top of the 24 bits, so the absent ones read as
    // zero: "M" (77) gives 0x4D0000, sextets 19 and 16, hence "TQ==".
    uint32_t n = uint32_t(uint8_t(in[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(in[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
}
} // namespace

std::string UtilityEncode::encode(std::string_view text) {
    std::string out;
    // Four characters for each started group of three: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    for (size_t pos = 0; pos < text.size(); pos += kPieceBytes)
        encodePiece(text.substr(pos, kPieceBytes), out);
    return out;
}

std::optional<std::string> UtilityEncode::decode(std::string_view base64) {
    std::string out;
    out.reserve(base64.size() / 4 * 3);
    uint32_t acc = 0;
    int have = 0; // sextets in the current group
    int pad = 0;  // "=" seen in the current group
    for (char c : base64) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            // Padding only after two or three sextets, and at most up to the group's end.
            if (have + pad < 2 || have + pad >= 4) return std::nullopt;
            ++pad;
            if (have + pad == 4) {
                // Two sextets hold 12 bits, one byte and 4 spare bits: "TQ" gives 19 * 64 + 16 =
                // 1232, and 1232 >> 4 is 77, "M" again.
                if (have == 2) out.push_back(char((acc >> 4) & 0xFF));
                if (have == 3) {
                    out.push_back(char((acc >> 10) & 0xFF));
                    out.push_back(char((acc >> 2) & 0xFF));
                }
                acc = 0;
                have = pad = 0;
            }
            continue;
        }
        int8_t v = kReverse[static_cast<unsigned char>(c)];
        // Data may not follow "=" inside a group; once the group is full, pad is back at 0 and a
        // new group may start.
        if (v < 0 || pad > 0) return std::nullopt;
        acc = (acc << 6) | uint32_t(v);
        if (++have == 4) {
            out.push_back(char((acc >> 16) & 0xFF));
            out.push_back(char((acc >> 8) & 0xFF));
            out.push_back(char(acc & 0xFF));
            acc = 0;
            have = 0;
        }
    }
    if (pad > 0) return std::nullopt; // a group cut inside its padding
    // A last group without its padding still carries whole bytes.
    if (have == 1) return std::nullopt;
    if (have == 2) out.push_back(char((acc >> 4) & 0xFF));
    if (have == 3) {
        out.push_back(char((acc >> 10) & 0xFF));
        out.push_back(char((acc >> 2) & 0xFF));
    }
    return out;
}

} // namespace vm
