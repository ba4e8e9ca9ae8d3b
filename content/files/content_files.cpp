#include "content/files/content_files.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace content::files {

namespace {
std::string& DirOverride() {
    static std::string d;
    return d;
}
}  // namespace

void SetContentDirectory(std::string dir) { DirOverride() = std::move(dir); }

std::string ContentDirectory() {
    if (!DirOverride().empty()) return DirOverride();
    if (const char* env = std::getenv("WW_CONTENT_DIR"); env && *env) return env;
    std::filesystem::path here = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::error_code ec;
    if (std::filesystem::is_directory(here, ec)) return here.string();
    return "content";
}

std::string ContentPath(const std::string& relative) {
    return (std::filesystem::path(ContentDirectory()) / relative).string();
}

std::optional<std::string> ReadContentFile(const std::string& relative, std::string* error) {
    const std::string path = ContentPath(relative);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (error) *error = path + " is a folder, not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + " cannot be read";
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace json_read {

std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Index(const std::string& path, size_t i) { return fmt::format("{}[{}]", path, i); }

void Object(const json& v, const std::string& path, std::initializer_list<const char*> keys) {
    if (!v.is_object()) throw Invalid{path, "must be an object"};
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) throw Invalid{Join(path, it.key()), "is not a known field"};
    }
}

const json& Field(const json& obj, const std::string& path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) throw Invalid{Join(path, key), "is missing"};
    return *it;
}

const json& Array(const json& v, const std::string& path, size_t minSize, size_t maxSize) {
    if (!v.is_array()) throw Invalid{path, "must be a list"};
    if (v.size() < minSize || v.size() > maxSize)
        throw Invalid{path, fmt::format("must hold {} to {} entries, not {}", minSize, maxSize, v.size())};
    return v;
}

float Number(const json& v, const std::string& path, float lo, float hi) {
    if (!v.is_number()) throw Invalid{path, "must be a number"};
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi)) throw Invalid{path, fmt::format("must be {} to {}, not {}", lo, hi, d)};
    return float(d);
}

int Int(const json& v, const std::string& path, int lo, int hi) {
    if (!v.is_number_integer()) throw Invalid{path, "must be a whole number"};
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

engine::Vec3 Vec3(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 3) throw Invalid{path, "must be [x, y, z]"};
    constexpr float kFar = 1e5f;
    return {Number(v[0], Index(path, 0), -kFar, kFar), Number(v[1], Index(path, 1), -kFar, kFar),
            Number(v[2], Index(path, 2), -kFar, kFar)};
}

engine::Color Colour(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() < 3 || v.size() > 4) throw Invalid{path, "must be [r, g, b] or [r, g, b, a]"};
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) c[i] = Number(v[i], Index(path, i), 0, 1);
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace json_read

}  // namespace content::files
