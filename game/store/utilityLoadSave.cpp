#include "game/store/utilityLoadSave.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/store/utilityEncode.h"

namespace vm {
namespace fs = std::filesystem;

const char* loadStatusName(LoadStatus status) {
    switch (status) {
    case LoadStatus::Ok:
        return "ok";
    case LoadStatus::NoName:
        return "no name";
    case LoadStatus::Missing:
        return "missing";
    case LoadStatus::Unreadable:
        return "unreadable";
    case LoadStatus::Empty:
        return "empty";
    case LoadStatus::Undecodable:
        return "undecodable";
    }
    return "?";
}

namespace {
int64_t systemUtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

UtilityLoadSave::UtilityLoadSave(fs::path documents) : UtilityLoadSave(std::move(documents), Options{}) {}

UtilityLoadSave::UtilityLoadSave(fs::path documents, Options options)
    : m_documents(std::move(documents)), m_options(std::move(options)) {
    if (!m_options.utcNow) m_options.utcNow = systemUtcNow;
}

fs::path UtilityLoadSave::pathOf(std::string_view fileName) const {
    if (fileName.empty()) return {};
    fs::path rel(fileName);
    if (rel.is_absolute()) return {};
    for (const auto& part : rel)
        if (part == "..") return {};
    return m_documents / rel;
}

bool UtilityLoadSave::save(std::string_view fileName, const nlohmann::ordered_json& record,
                           bool plain) const {
    fs::path target = pathOf(fileName);
    if (target.empty()) {
        eng::Log::error("save: no usable file name given");
        return false;
    }
    std::string text;
    try {
        // Text that is not valid UTF-8 is written with replacement characters rather than lost.
        text = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception& e) {
        eng::Log::error(std::string("save: cannot write ") + std::string(fileName) + " as JSON: " + e.what());
        return false;
    }
    if (!plain) text = UtilityEncode::encode(text);

    fs::path temp = target;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        eng::Log::error("save: cannot open " + temp.string() + " for writing: " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, text);
    if (ok && m_options.sync) ok = ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        eng::Log::error("save: writing " + target.string() + " failed: " + std::strerror(err));
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
    if (m_options.sync) syncFolder(target.parent_path());
    return true;
}

LoadStatus UtilityLoadSave::load(std::string_view fileName, nlohmann::ordered_json& out, bool plain) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return LoadStatus::NoName;
    std::error_code ec;
    if (!fs::exists(file, ec)) return ec ? LoadStatus::Unreadable : LoadStatus::Missing;
    if (fs::is_directory(file, ec)) return LoadStatus::Unreadable;
    std::ifstream in(file, std::ios::binary);
    if (!in) return LoadStatus::Unreadable;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return LoadStatus::Unreadable;
    std::string text = buf.str();
    if (text.empty()) return LoadStatus::Empty;
    if (!plain) {
        auto decoded = UtilityEncode::decode(text);
        if (!decoded) return LoadStatus::Undecodable;
        text = std::move(*decoded);
        if (text.empty()) return LoadStatus::Empty;
    }
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return LoadStatus::Undecodable;
    out = std::move(parsed);
    return LoadStatus::Ok;
}

bool UtilityLoadSave::remove(std::string_view fileName) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return false;
    std::error_code ec;
    return fs::remove(file, ec);
}

std::string UtilityLoadSave::moveAside(std::string_view fileName) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return {};
    std::string base = std::string(fileName) + ".corrupt-" + std::to_string(m_options.utcNow());
    std::string name = base;
    std::error_code ec;
    for (int n = 1; fs::exists(pathOf(name), ec) && n < 100; ++n)
        name = base + "-" + std::to_string(n);
    fs::rename(file, pathOf(name), ec);
    if (ec) return {};
    return name;
}

} // namespace vm
