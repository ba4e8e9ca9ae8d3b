/*
 * Resolves folders afresh at every call, reads files from them, and checks values of parsed JSON.
 * A lookup runs from FolderPath or ContentPath through LookUpFolder to ReadFile, so a folder set
 * in code takes effect at the next read. The settings share one mutex, which is not recursive: it
 * is held for short copies and released before calling anything that locks again. In json_read the
 * field helpers find a value and extend its path, the typed ones check it, and a failure travels
 * as Invalid up to ParseDocument.
 */
#include "content/files/content_files.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/core/log.h"

namespace content::files {

namespace {
struct Folders {
    std::mutex mutex;
    std::string content, contentDefault;
    std::map<std::string, std::string> sub;  // sub-folder name -> folder set in code
    std::set<std::string> reported;          // missing folders already logged
};
// Built on first use, so setters and lookups work even while other statics are still being
// initialised.
Folders& State() {
    static Folders f;
    return f;
}

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder.
bool IsFolder(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

// Logs a missing folder the first time it is met: lookups run at every file read.
void ReportMissing(const std::string& what, const std::string& dir, const std::string& by, const std::string& next) {
    Folders& f = State();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        // The key joins kind, source and folder, so the same bad folder is logged again if it
        // comes from another source. The lock ends with this block, before the logging call.
        if (!f.reported.insert(what + "\n" + by + "\n" + dir).second) return;
    }
    engine::LogError("{} folder {} ({}) is not a folder; using {}", what, dir, by, next);
}

// Takes a reference so that the copy is made under the lock; a by-value parameter would be copied
// before the lock is taken.
std::string Locked(const std::string& value) {
    std::lock_guard<std::mutex> lock(State().mutex);
    return value;
}

std::string BuiltInContentDirectory() {
    if (std::string d = Locked(State().contentDefault); !d.empty()) return d;
    // Two steps up from this source file: content/files/content_files.cpp gives content.
    const std::string here = std::filesystem::path(__FILE__).parent_path().parent_path().string();
    return IsFolder(here) ? here : "content";
}
}  // namespace

// Must be called without the State() mutex held, since ReportMissing locks it. The fallback is
// returned unchecked, so a missing one shows up only when a file in it is read.
std::string LookUpFolder(const std::string& what, const std::string& set, const char* envVar, const std::string& fallback) {
    const char* env = envVar ? std::getenv(envVar) : nullptr;
    // An empty variable counts as unset.
    const std::string fromEnv = env ? env : "";
    if (!set.empty()) {
        if (IsFolder(set)) return set;
        // Names the folder that will really be used: the variable's if it exists, else the
        // fallback. With both missing, two messages are logged, each naming the fallback.
        ReportMissing(what, set, "set in code", !fromEnv.empty() && IsFolder(fromEnv) ? fromEnv : fallback);
    }
    if (!fromEnv.empty()) {
        if (IsFolder(fromEnv)) return fromEnv;
        ReportMissing(what, fromEnv, fmt::format("set by ${}", envVar), fallback);
    }
    return fallback;
}

void SetContentDirectory(std::string dir) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().content = std::move(dir);
}

void SetDefaultContentDirectory(std::string dir) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().contentDefault = std::move(dir);
}

std::string ContentDirectory() {
    return LookUpFolder("content", Locked(State().content), "WW_CONTENT_DIR", BuiltInContentDirectory());
}

std::string ContentPath(const std::string& relative) {
    return (std::filesystem::path(ContentDirectory()) / relative).string();
}

void SetFolder(const std::string& sub, std::string dir) {
    std::lock_guard<std::mutex> lock(State().mutex);
    // An empty `dir` stays in the map as an empty entry, which LookUpFolder treats as not set.
    State().sub[sub] = std::move(dir);
}

std::string FolderPath(const std::string& sub) {
    std::string set;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // Copied out so that the lock is gone before ContentPath below, which takes the same mutex
        // and would deadlock.
        if (auto it = State().sub.find(sub); it != State().sub.end()) set = it->second;
    }
    return LookUpFolder(sub, set, nullptr, ContentPath(sub));
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
    // Tested first because some platforms open a folder as a stream and fail only on reading.
    if (IsFolder(path)) {
        if (error) *error = path + " is a folder, not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    // Tests the input stream, not `s`: copying an empty file sets the fail bit on `s`, yet an
    // empty file is a valid read and returns "".
    if (!in || in.bad()) {
        if (error) *error = path + " cannot be read";
        return std::nullopt;
    }
    return s.str();
}

std::optional<std::string> ReadContentFile(const std::string& relative, std::string* error) {
    return ReadFile(ContentPath(relative), error);
}

std::optional<std::string> ReadFolderFile(const std::string& sub, const std::string& name, std::string* error) {
    return ReadFile((std::filesystem::path(FolderPath(sub)) / name).string(), error);
}

namespace json_read {

// Join("", "cars") gives "cars" without a leading dot; Join("cars[2]", "price") gives
// "cars[2].price".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Index(const std::string& path, size_t i) { return fmt::format("{}[{}]", path, i); }

// Checks names only, not presence: an absent key passes here and is caught by Field. Call it
// first, as Field reports a non-object merely as a missing field.
void Object(const json& v, const std::string& path, std::initializer_list<const char*> keys) {
    if (!v.is_object()) throw Invalid{path, "must be an object"};
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) throw Invalid{Join(path, it.key()), "is not a known field"};
    }
}

// The reference points into `obj`, so it lasts only as long as the document.
const json& Field(const json& obj, const std::string& path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) throw Invalid{Join(path, key), "is missing"};
    return *it;
}

const json& Array(const json& v, const std::string& path, size_t minSize, size_t maxSize) {
    if (!v.is_array()) throw Invalid{path, "must be a list"};
    if (v.size() < minSize || v.size() > maxSize) {
        if (minSize == maxSize) throw Invalid{path, fmt::format("must hold {} entries, not {}", minSize, v.size())};
        throw Invalid{path, fmt::format("must hold {} to {} entries, not {}", minSize, maxSize, v.size())};
    }
    return v;
}

float Number(const json& v, const std::string& path, float lo, float hi) {
    if (!v.is_number()) throw Invalid{path, "must be a number"};
    const double d = v.get<double>();
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (!(d >= lo && d <= hi)) throw Invalid{path, fmt::format("must be {} to {}, not {}", lo, hi, d)};
    return float(d);
}

int Int(const json& v, const std::string& path, int lo, int hi) {
    // Goes by how the number is written: 3 passes, 3.0 is stored as a float and is refused.
    if (!v.is_number_integer()) throw Invalid{path, "must be a whole number"};
    // Read wide and compared before narrowing, so 3000000000 is reported as out of range instead
    // of wrapping in an int.
    const long long n = v.get<long long>();
    if (n < lo || n > hi) throw Invalid{path, fmt::format("must be {} to {}, not {}", lo, hi, n)};
    return int(n);
}

bool Bool(const json& v, const std::string& path) {
    if (!v.is_boolean()) throw Invalid{path, "must be true or false"};
    return v.get<bool>();
}

std::string Text(const json& v, const std::string& path) {
    if (!v.is_string()) throw Invalid{path, "must be a text"};
    return v.get<std::string>();
}

float NumberField(const json& obj, const std::string& path, const char* key, float lo, float hi) {
    return Number(Field(obj, path, key), Join(path, key), lo, hi);
}
int IntField(const json& obj, const std::string& path, const char* key, int lo, int hi) {
    return Int(Field(obj, path, key), Join(path, key), lo, hi);
}
std::string TextField(const json& obj, const std::string& path, const char* key) {
    return Text(Field(obj, path, key), Join(path, key));
}

engine::Vec2 Vec2(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 2) throw Invalid{path, "must be [x, y]"};
    constexpr float kFar = 1e5f;
    return {Number(v[0], Index(path, 0), -kFar, kFar), Number(v[1], Index(path, 1), -kFar, kFar)};
}

// The second entry becomes z, not y: [3, 7] gives (3, 0, 7), and an error in the 7 is reported at
// index [1].
engine::Vec3 Ground(const json& v, const std::string& path, float minX, float maxX, float minZ, float maxZ) {
    if (!v.is_array() || v.size() != 2) throw Invalid{path, "must be [x, z]"};
    return {Number(v[0], Index(path, 0), minX, maxX), 0, Number(v[1], Index(path, 1), minZ, maxZ)};
}

engine::Vec3 Vec3(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 3) throw Invalid{path, "must be [x, y, z]"};
    constexpr float kFar = 1e5f;
    return {Number(v[0], Index(path, 0), -kFar, kFar), Number(v[1], Index(path, 1), -kFar, kFar),
            Number(v[2], Index(path, 2), -kFar, kFar)};
}

engine::Color Colour(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() < 3 || v.size() > 4) throw Invalid{path, "must be [r, g, b] or [r, g, b, a]"};
    // Alpha starts at 1, so a three-entry colour is opaque.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) c[i] = Number(v[i], Index(path, i), 0, 1);
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace json_read

}  // namespace content::files
