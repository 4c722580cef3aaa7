// Reading how long a sound file plays from its container or frame headers, so the silent mixer can keep a
// channel busy for as long as the real one would.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/media/Mixer.h"

namespace eng {
namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

double wavLength(const std::vector<uint8_t>& d) {
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t byteRate = 0;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t size = le32(&d[pos + 4]);
        const uint8_t* body = d.data() + pos + 8; // may be the end: a chunk header closing the file
        size_t avail = d.size() - (pos + 8);
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
            byteRate = le32(body + 8);
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            if (byteRate == 0) return 0;
            // A streaming writer may leave the size unset; the rest of the file is the data then.
            uint64_t bytes = size > avail ? avail : size;
            return static_cast<double>(bytes) * 1000.0 / byteRate;
        }
        pos += 8 + size + (size & 1);
    }
    return 0;
}

double oggLength(const std::vector<uint8_t>& d) {
    if (d.size() < 28 || std::memcmp(d.data(), "OggS", 4) != 0) return 0;
    size_t segments = d[26];
    size_t packet = 27 + segments;
    if (packet + 19 > d.size()) return 0;
    double rate = 0;
    uint64_t preSkip = 0;
    if (d[packet] == 1 && std::memcmp(&d[packet + 1], "vorbis", 6) == 0 && packet + 16 <= d.size()) {
        rate = le32(&d[packet + 12]);
    } else if (std::memcmp(&d[packet], "OpusHead", 8) == 0) {
        rate = 48000; // Opus positions always count 48 kHz samples
        preSkip = le16(&d[packet + 10]);
    }
    if (rate <= 0) return 0;
    // The last page's granule position is the number of samples in the stream.
    for (size_t i = d.size() - 27 + 1; i-- > 0;) {
        if (d[i] == 'O' && std::memcmp(&d[i], "OggS", 4) == 0) {
            uint64_t granule = le64(&d[i + 6]);
            if (granule == UINT64_MAX || granule < preSkip) return 0;
            return static_cast<double>(granule - preSkip) * 1000.0 / rate;
        }
    }
    return 0;
}

struct Mp3Frame {
    int length = 0; // bytes
    int samples = 0;
    int sampleRate = 0;
    int version = 0; // 1, 2 or 25 (MPEG 2.5)
    bool mono = false;
};

bool readMp3Header(const uint8_t* p, Mp3Frame& f) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int ver = (p[1] >> 3) & 3;   // 0: 2.5, 2: 2, 3: 1
    int layer = (p[1] >> 1) & 3; // 1: III, 2: II, 3: I
    int brIndex = (p[2] >> 4) & 15;
    int srIndex = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    if (ver == 1 || layer == 0 || brIndex == 0 || brIndex == 15 || srIndex == 3) return false;
    static const int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2/2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG 2/2.5, layers II, III
    };
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    bool mpeg1 = ver == 3;
    int layerNo = 4 - layer; // 1, 2 or 3
    int table = mpeg1 ? layerNo - 1 : (layerNo == 1 ? 3 : 4);
    int bitrate = kBitrates[table][brIndex] * 1000;
    f.version = mpeg1 ? 1 : (ver == 2 ? 2 : 25);
    f.sampleRate = kRates[mpeg1 ? 0 : (ver == 2 ? 1 : 2)][srIndex];
    f.mono = ((p[3] >> 6) & 3) == 3;
    if (layerNo == 1) {
        f.samples = 384;
        f.length = (12 * bitrate / f.sampleRate + padding) * 4;
    } else {
        f.samples = (layerNo == 3 && !mpeg1) ? 576 : 1152;
        f.length = (f.samples / 8) * bitrate / f.sampleRate + padding;
    }
    return f.length > 4;
}

double mp3Length(const std::vector<uint8_t>& d) {
    size_t pos = 0;
    if (d.size() >= 10 && std::memcmp(d.data(), "ID3", 3) == 0) {
        uint32_t size = (d[6] & 0x7F) << 21 | (d[7] & 0x7F) << 14 | (d[8] & 0x7F) << 7 | (d[9] & 0x7F);
        pos = 10 + size + ((d[5] & 0x10) ? 10 : 0);
    }
    // Find the first frame (some encoders leave padding before it).
    Mp3Frame first;
    size_t limit = std::min(d.size(), pos + 64 * 1024);
    while (pos + 4 <= limit && !readMp3Header(&d[pos], first))
        ++pos;
    if (pos + 4 > limit) return 0;

    // A Xing or Info frame at the start gives the frame count without walking the file.
    size_t side = first.version == 1 ? (first.mono ? 17 : 32) : (first.mono ? 9 : 17);
    size_t tag = pos + 4 + side;
    if (tag + 12 <= d.size() &&
        (std::memcmp(&d[tag], "Xing", 4) == 0 || std::memcmp(&d[tag], "Info", 4) == 0) &&
        (be32(&d[tag + 4]) & 1)) {
        uint32_t flags = be32(&d[tag + 4]);
        double samples = static_cast<double>(be32(&d[tag + 8])) * first.samples;
        // The encoder's own tag after the Xing fields tells how much silence it added at both ends.
        size_t lame = tag + 12 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
        if (lame + 24 <= d.size() && std::memcmp(&d[lame], "LAME", 4) == 0) {
            uint32_t delay = (d[lame + 21] << 4) | (d[lame + 22] >> 4);
            uint32_t padding = ((d[lame + 22] & 0x0F) << 8) | d[lame + 23];
            if (delay + padding < samples) samples -= delay + padding;
        }
        return samples * 1000.0 / first.sampleRate;
    }
    double ms = 0;
    Mp3Frame f;
    while (pos + 4 <= d.size() && readMp3Header(&d[pos], f)) {
        ms += f.samples * 1000.0 / f.sampleRate;
        pos += static_cast<size_t>(f.length);
    }
    return ms;
}

} // namespace

double Mixer::estimateLengthMs(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 4) return 0;
    if (std::memcmp(data.data(), "RIFF", 4) == 0) return wavLength(data);
    if (std::memcmp(data.data(), "OggS", 4) == 0) return oggLength(data);
    return mp3Length(data);
}

} // namespace eng
