/*
 * Compresses and signs batches with zlib and OpenSSL and brings event ids into an accepted form,
 * keeping no state between calls. The signer covers just the bytes it is given, so a batch is
 * compressed before it is signed.
 */
#include "game/services/analyticsWire.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cctype>
#include <vector>

namespace vm::analytics {
namespace {

std::string inflateOrDeflate(std::string_view data, bool compress, bool& ok) {
    z_stream z{};
    // 15 is the largest window size in bits; adding 16 selects gzip framing instead of zlib's own.
    ok = compress
             ? deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK
             : inflateInit2(&z, 15 + 16) == Z_OK;
    if (!ok) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[16384];
    int rc = Z_OK;
    // Each round moves up to 16 KB to the output. Only Z_STREAM_END counts as success, so input
    // that is empty or cut short leaves ok false when decompressing.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT) break;
        out.append(buf, sizeof buf - z.avail_out);
        if (!compress && rc == Z_BUF_ERROR && z.avail_in == 0) break; // truncated stream
    } while (rc != Z_STREAM_END);
    ok = rc == Z_STREAM_END;
    if (compress)
        deflateEnd(&z);
    else
        inflateEnd(&z);
    return out;
}

} // namespace

std::string gzip(std::string_view data) {
    bool ok = false;
    return inflateOrDeflate(data, true, ok);
}

std::optional<std::string> gunzip(std::string_view data) {
    bool ok = false;
    std::string out = inflateOrDeflate(data, false, ok);
    if (!ok) return std::nullopt;
    return out;
}

std::string hmacSha256Base64(std::string_view key, std::string_view body) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &len);
    // The 32 bytes of SHA-256 need 4 * ((32 + 2) / 3) = 44 characters; the extra one takes the
    // terminating zero that EVP_EncodeBlock writes, and the resize drops it.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(len));
    out.resize(static_cast<size_t>(n));
    return out;
}

// For example, "a:b::d:e:f/g" becomes "a:b:_:d:e_f_g", and an empty name becomes "_".
std::string designEventId(std::string_view name) {
    static constexpr size_t kParts = 5, kPartLength = 64;
    std::vector<std::string> parts(1);
    for (char ch : name) {
        if (ch == ':') {
            if (parts.size() < kParts)
                parts.emplace_back();
            else
                parts.back() += '_';
            continue;
        }
        // isalnum is undefined for negative values, which a plain char can hold.
        auto c = static_cast<unsigned char>(ch);
        bool allowed = std::isalnum(c) || std::string_view(" -_.()!?").find(ch) != std::string_view::npos;
        parts.back() += allowed ? ch : '_';
    }
    std::string out;
    for (auto& p : parts) {
        if (p.empty()) p = "_";
        if (p.size() > kPartLength) p.resize(kPartLength);
        // Works as a test for the first part because no part is empty by now.
        if (!out.empty()) out += ':';
        out += p;
    }
    return out;
}

} // namespace vm::analytics
