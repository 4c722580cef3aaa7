/*
 * Writes and reads JSON records as files below one documents folder. Each operation first turns
 * the file name into a path through pathOf, and an empty path ends it before the disk is touched.
 * Loading goes through a bounded read, the decoding and a bounded parse; any of them can end it
 * with a status, and the caller's record is replaced only after the last. A file can also be set
 * aside, by move or by copy, under a name that carries the time.
 */
#include "game/store/utilityLoadSave.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonRead.h"
#include "engine/services/Files.h"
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
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new status is not handled above.
    return "?";
}

namespace {
int64_t systemUtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

UtilityLoadSave::UtilityLoadSave(fs::path documents) : UtilityLoadSave(std::move(documents), Options{}) {}

UtilityLoadSave::UtilityLoadSave(fs::path documents, Options options)
    : m_documents(std::move(documents)), m_options(std::move(options)) {
    // asideName calls the clock without testing it, and calling an empty std::function throws.
    if (!m_options.utcNow) m_options.utcNow = systemUtcNow;
}

fs::path UtilityLoadSave::pathOf(std::string_view fileName) const {
    if (fileName.empty()) return {};
    fs::path rel(fileName);
    // Joining an absolute path with "/" would replace the documents folder instead of extending
    // it.
    if (rel.is_absolute()) return {};
    // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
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

    std::string why;
    bool written = eng::replaceFileAtomically(target, text, m_options.sync, &why);
    if (!written) eng::Log::error("save: writing " + target.string() + " failed: " + why);
    if (m_saveListener) m_saveListener(std::string(fileName), written);
    return written;
}

LoadStatus UtilityLoadSave::load(std::string_view fileName, nlohmann::ordered_json& out, bool plain) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return LoadStatus::NoName;
    eng::FileRead read = eng::readRegularFile(file, eng::kMaxStoreFileBytes);
    // A missing file is an ordinary answer and is not logged, unlike the other read failures.
    if (read.status == eng::ReadStatus::Missing) return LoadStatus::Missing;
    if (!read) {
        eng::Log::error("load: refused " + read.error);
        return LoadStatus::Unreadable;
    }
    std::string text = std::move(read.text);
    if (text.empty()) return LoadStatus::Empty;
    if (!plain) {
        auto decoded = UtilityEncode::decode(text);
        if (!decoded) return LoadStatus::Undecodable;
        text = std::move(*decoded);
        // Text made only of spaces and line breaks decodes to nothing, so emptiness is tested a
        // second time.
        if (text.empty()) return LoadStatus::Empty;
    }
    // Nothing this game writes nests deeply or holds thousands of keys in one record; a text that does
    // would overflow the stack in the first copy or save of the record, or take minutes to read, so it
    // counts as damaged.
    nlohmann::ordered_json parsed = eng::parseBoundedJson(text);
    if (parsed.is_discarded()) return LoadStatus::Undecodable;
    out = std::move(parsed);
    return LoadStatus::Ok;
}

bool UtilityLoadSave::remove(std::string_view fileName) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return false;
    std::error_code ec;
    // An error lands in ec instead of being thrown, so false covers both a file that was not there
    // and one that could not be deleted.
    return fs::remove(file, ec);
}

std::string UtilityLoadSave::asideName(std::string_view fileName) const {
    // The suffix follows the whole relative name, so the file set aside stays in the same folder
    // as the original.
    std::string base = std::string(fileName) + ".corrupt-" + std::to_string(m_options.utcNow());
    std::string name = base;
    std::error_code ec;
    // Two files set aside within one second would get the same name, so a counter is added while
    // the name is taken: "x.corrupt-1000", then "x.corrupt-1000-1", as far as "-99".
    for (int n = 1; fs::exists(pathOf(name), ec) && n < 100; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

std::string UtilityLoadSave::moveAside(std::string_view fileName) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return {};
    std::string name = asideName(fileName);
    std::error_code ec;
    fs::rename(file, pathOf(name), ec);
    if (ec) return {};
    return name;
}

std::string UtilityLoadSave::copyAside(std::string_view fileName) const {
    fs::path file = pathOf(fileName);
    if (file.empty()) return {};
    std::string name = asideName(fileName);
    std::error_code ec;
    // Without copy options an existing target is an error and is not overwritten; the answer is
    // then empty.
    if (!fs::copy_file(file, pathOf(name), ec) || ec) return {};
    return name;
}

} // namespace vm
