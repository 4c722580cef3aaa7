/*
 * Checks and converts text held in memory: byte-level scans of UTF-8, control characters and JSON
 * nesting, plus conversions to and from HTML, percent-encoded, form, decimal and hex text. The
 * functions share no mutable state, so they need no order of calls. Form parsing is the one
 * layered path: it splits the raw body first, then sends each name and value through the percent
 * decoder, which relies on the hex digit helper. Input that does not parse comes back as an empty
 * optional, never as a partial result.
 */
#include "server/text.h"

#include <openssl/evp.h>

namespace vm::server {

bool validUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // ASCII bytes, NUL included, pass on their own; a NUL does not end the scan.
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte with no lead byte before it (0x80 to 0xBF) ends up here, as does
            // 0xF8 and above.
            return false;
        }
        // This must come before the loop below, which reads up to s[i + len - 1].
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool hasControl(std::string_view s) {
    // The bytes are taken as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // The decoded byte is not scanned again, so "%2541" gives "%41". It can be any value,
            // NUL included, and need not form valid UTF-8.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string percentEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays a valid index into the digits for bytes from 0x80 up. A space
    // becomes %20, which decodes the same whatever `plusIsSpace` says.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body, std::string& why) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view part = body.substr(start, end - start);
        // Splitting comes before decoding, so an encoded %26 or %3D stays part of its name or
        // value. After the last part this moves past the body's size and ends the loop; an empty
        // body gives an empty map.
        start = end + 1;
        if (part.empty()) continue;
        size_t eq = part.find('=');
        // Without "=", eq is npos and the whole part is the name, with an empty value.
        auto name = percentDecode(part.substr(0, eq), true);
        auto value =
            percentDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
        if (!name || !value) {
            why = "bad form encoding";
            return std::nullopt;
        }
        // Names are compared decoded, so "a=1&%61=2" is refused as well.
        if (!fields.emplace(std::move(*name), std::move(*value)).second) {
            why = "a form field is given twice";
            return std::nullopt;
        }
    }
    return fields;
}

std::optional<int64_t> parseCount(std::string_view s) {
    // 2^53 has 16 digits, and 16 nines still fit in int64_t, so the sum cannot overflow before the
    // range check. Leading zeros count towards the 16.
    if (s.empty() || s.size() > 16) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxNumber) return std::nullopt;
    return v;
}

int jsonDepth(std::string_view s, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            // Past the limit the result is limit + 1, not the true depth: "[[[[" with limit 2
            // returns 3.
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

std::string sha256Hex(std::string_view s) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(s.data(), s.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

} // namespace vm::server
