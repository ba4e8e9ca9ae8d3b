#include "content/levels/level_loader.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/files/content_files.h"
#include "content/levels/level_generator.h"
#include "content/levels/yard.h"
#include "engine/core/log.h"

namespace content::levels {

using engine::Vec3;
using nlohmann::json;

namespace {

std::string& DirOverride() {
    static std::string d;
    return d;
}

struct Invalid {
    std::string field, problem;
};

// Walks a document, remembering the field path for messages ("route[1][4]").
struct Reader {
    static const json& Field(const json& obj, const std::string& path, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) throw Invalid{Join(path, key), "is missing"};
        return *it;
    }
    static std::string Join(const std::string& path, const char* key) {
        return path.empty() ? std::string(key) : path + "." + key;
    }
    static std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

    static int Int(const json& v, const std::string& path, int lo, int hi) {
        if (!v.is_number_integer()) throw Invalid{path, "must be a whole number"};
        long long n = v.get<long long>();
        if (n < lo || n > hi) throw Invalid{path, fmt::format("must be {} to {}, not {}", lo, hi, n)};
        return int(n);
    }
    static float Number(const json& v, const std::string& path, float lo, float hi) {
        if (!v.is_number()) throw Invalid{path, "must be a number"};
        double d = v.get<double>();
        if (!std::isfinite(d) || d < lo || d > hi)
            throw Invalid{path, fmt::format("must be between {} and {}", lo, hi)};
        return float(d);
    }
    static const json& Array(const json& v, const std::string& path, size_t minSize, size_t maxSize) {
        if (!v.is_array()) throw Invalid{path, "must be a list"};
        if (v.size() < minSize || v.size() > maxSize) {
            if (minSize == maxSize) throw Invalid{path, fmt::format("must hold {} entries, not {}", minSize, v.size())};
            throw Invalid{path, fmt::format("must hold {} to {} entries, not {}", minSize, maxSize, v.size())};
        }
        return v;
    }
    static void Object(const json& v, const std::string& path, std::initializer_list<const char*> keys) {
        if (!v.is_object()) throw Invalid{path, "must be an object"};
        for (auto it = v.begin(); it != v.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) throw Invalid{Join(path, it.key().c_str()), "is not a known field"};
        }
    }
    // [x, z] inside the yard's walls.
    static Vec3 Point(const json& v, const std::string& path) {
        if (!v.is_array() || v.size() != 2) throw Invalid{path, "must be [x, z]"};
        float x = Number(v[0], Index(path, 0), yard::kWallMinX, yard::kWallMaxX);
        float z = Number(v[1], Index(path, 1), yard::kWallMinZ, yard::kWallMaxZ);
        return {x, 0, z};
    }
    static std::vector<Vec3> Points(const json& v, const std::string& path, size_t minSize) {
        Array(v, path, minSize, 100000);
        std::vector<Vec3> out;
        for (size_t i = 0; i < v.size(); ++i) out.push_back(Point(v[i], Index(path, i)));
        return out;
    }
    static Placed PlacedAt(const json& v, const std::string& path) {
        Object(v, path, {"position", "yaw"});
        Placed p;
        p.position = Point(Field(v, path, "position"), Join(path, "position"));
        auto it = v.find("yaw");
        p.yaw = it == v.end() ? 0.0f : Number(*it, Join(path, "yaw"), -360, 720);
        return p;
    }
};

HurdleKind KindFrom(const json& v, const std::string& path) {
    if (!v.is_string()) throw Invalid{path, "must be a text"};
    std::string s = v.get<std::string>();
    if (s == "cone") return HurdleKind::Cone;
    if (s == "barrier") return HurdleKind::Barrier;
    if (s == "parked_car") return HurdleKind::ParkedCar;
    if (s == "crates") return HurdleKind::Crates;
    throw Invalid{path, "must be one of cone, barrier, parked_car, crates, not \"" + s + "\""};
}

LevelData Parse(const json& root, int expectMode, int expectLevel) {
    using R = Reader;
    R::Object(root, "", {"mode", "level", "tasks", "route", "rings", "stars", "hurdles", "traffic", "delivery"});
    LevelData lv;
    lv.mode = R::Int(R::Field(root, "", "mode"), "mode", 1, 3);
    lv.level = R::Int(R::Field(root, "", "level"), "level", 1, 10);
    if (expectMode > 0 && lv.mode != expectMode)
        throw Invalid{"mode", fmt::format("is {} but the file is for mode {}", lv.mode, expectMode)};
    if (expectLevel > 0 && lv.level != expectLevel)
        throw Invalid{"level", fmt::format("is {} but the file is for level {}", lv.level, expectLevel)};
    lv.tasks = R::Int(R::Field(root, "", "tasks"), "tasks", 1, 5);

    const json& route = R::Array(R::Field(root, "", "route"), "route", size_t(lv.tasks) + 1, size_t(lv.tasks) + 1);
    for (size_t i = 0; i < route.size(); ++i) lv.route.push_back(R::Points(route[i], R::Index("route", i), 2));

    if (auto it = root.find("rings"); it != root.end()) {
        R::Array(*it, "rings", 0, 1000);
        for (size_t i = 0; i < it->size(); ++i) lv.rings.push_back(R::PlacedAt((*it)[i], R::Index("rings", i)));
    }
    lv.stars = R::Points(R::Array(R::Field(root, "", "stars"), "stars", 1, 3), "stars", 1);

    if (auto it = root.find("hurdles"); it != root.end()) {
        R::Array(*it, "hurdles", 0, 1000);
        for (size_t i = 0; i < it->size(); ++i) {
            std::string p = R::Index("hurdles", i);
            const json& h = (*it)[i];
            R::Object(h, p, {"kind", "position", "yaw"});
            Hurdle hd;
            hd.kind = KindFrom(R::Field(h, p, "kind"), R::Join(p, "kind"));
            hd.position = R::Point(R::Field(h, p, "position"), R::Join(p, "position"));
            auto y = h.find("yaw");
            hd.yaw = y == h.end() ? 0.0f : R::Number(*y, R::Join(p, "yaw"), -360, 720);
            lv.hurdles.push_back(hd);
        }
    }
    if (auto it = root.find("traffic"); it != root.end()) {
        R::Array(*it, "traffic", 0, 16);
        for (size_t i = 0; i < it->size(); ++i) {
            std::string p = R::Index("traffic", i);
            const json& t = (*it)[i];
            R::Object(t, p, {"path", "speed", "start", "loop"});
            TrafficRoute tr;
            tr.path = R::Points(R::Field(t, p, "path"), R::Join(p, "path"), 2);
            tr.speed = R::Number(R::Field(t, p, "speed"), R::Join(p, "speed"), 0.5f, 20.0f);
            if (auto s = t.find("start"); s != t.end()) tr.start = R::Number(*s, R::Join(p, "start"), 0, 100000);
            if (auto l = t.find("loop"); l != t.end()) {
                if (!l->is_boolean()) throw Invalid{R::Join(p, "loop"), "must be true or false"};
                tr.loop = l->get<bool>();
            }
            lv.traffic.push_back(std::move(tr));
        }
    }
    lv.delivery = R::PlacedAt(R::Field(root, "", "delivery"), "delivery");
    return lv;
}

// Two decimals, written as the short decimal they are rather than the nearest float.
double D(float v) { return std::round(double(v) * 100.0) / 100.0; }
nlohmann::ordered_json P(const Vec3& v) { return nlohmann::ordered_json::array({D(v.x), D(v.z)}); }

// The level files are the one source of each level's task count: a file that is broken
// elsewhere still gives its count to the generated layout, and one that names none gets the
// shortest job.
constexpr int kFallbackTasks = 1;
int TasksOf(const std::string& text) {
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return kFallbackTasks;
    auto it = doc.find("tasks");
    if (it == doc.end() || !it->is_number_integer()) return kFallbackTasks;
    const long long n = it->get<long long>();
    return n >= 1 && n <= 5 ? int(n) : kFallbackTasks;
}

bool FileFor(const std::string& name, int& mode, int& level) {
    return std::sscanf(name.c_str(), "mode%d_level%d.json", &mode, &level) == 2;
}

}  // namespace

const char* HurdleKindName(HurdleKind k) {
    switch (k) {
        case HurdleKind::Cone: return "cone";
        case HurdleKind::Barrier: return "barrier";
        case HurdleKind::ParkedCar: return "parked_car";
        case HurdleKind::Crates: return "crates";
    }
    return "cone";
}

std::string LevelFileName(int mode, int level) { return fmt::format("mode{}_level{:02}.json", mode, level); }

void SetLevelDirectory(std::string dir) { DirOverride() = std::move(dir); }

std::string LevelDirectory() {
    if (!DirOverride().empty()) return DirOverride();
    if (const char* env = std::getenv("WW_LEVELS_DIR"); env && *env) return env;
    return files::ContentPath("levels");
}

std::optional<LevelData> ParseLevel(std::string_view text, const std::string& fileName, std::string* error) {
    int mode = 0, level = 0;
    if (!FileFor(fileName, mode, level)) mode = level = 0;
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = fileName + ": (document): is not valid JSON";
        return std::nullopt;
    }
    try {
        LevelData lv = Parse(doc, mode, level);
        lv.source = fileName;
        return lv;
    } catch (const Invalid& inv) {
        if (error) *error = fileName + ": " + (inv.field.empty() ? std::string("(document)") : inv.field) + ": " + inv.problem;
        return std::nullopt;
    }
}

LevelData LoadLevel(int mode, int level) {
    std::string name = LevelFileName(mode, level);
    std::filesystem::path file = std::filesystem::path(LevelDirectory()) / name;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        engine::LogError("level file {} is a folder, not a file; using the built-in layout of mode {} level {} with {} task",
                         file.string(), mode, level, kFallbackTasks);
        return GenerateLevel(mode, level, kFallbackTasks);
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        engine::LogError("level file {} cannot be read; using the built-in layout of mode {} level {} with {} task",
                         file.string(), mode, level, kFallbackTasks);
        return GenerateLevel(mode, level, kFallbackTasks);
    }
    std::string error;
    if (auto lv = ParseLevel(text.str(), name, &error)) return *lv;
    const int tasks = TasksOf(text.str());
    engine::LogError("level file rejected: {}; using the built-in layout of mode {} level {} with {} task{}", error, mode,
                     level, tasks, tasks == 1 ? "" : "s");
    return GenerateLevel(mode, level, tasks);
}

namespace {
std::mutex g_cacheMutex;
std::vector<LevelData>& Cache() {
    static std::vector<LevelData> c;
    return c;
}
}  // namespace

const std::vector<LevelData>& AllLevels() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& c = Cache();
    if (c.empty())
        for (int m = 1; m <= 3; ++m)
            for (int l = 1; l <= 10; ++l) c.push_back(LoadLevel(m, l));
    return c;
}

void ClearLevelCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache().clear();
}

std::string ToJson(const LevelData& lv) {
    nlohmann::ordered_json j;
    j["mode"] = lv.mode;
    j["level"] = lv.level;
    j["tasks"] = lv.tasks;
    j["route"] = nlohmann::ordered_json::array();
    for (const auto& leg : lv.route) {
        auto a = nlohmann::ordered_json::array();
        for (const Vec3& p : leg) a.push_back(P(p));
        j["route"].push_back(a);
    }
    j["rings"] = nlohmann::ordered_json::array();
    for (const Placed& r : lv.rings) j["rings"].push_back({{"position", P(r.position)}, {"yaw", D(r.yaw)}});
    j["stars"] = nlohmann::ordered_json::array();
    for (const Vec3& s : lv.stars) j["stars"].push_back(P(s));
    j["hurdles"] = nlohmann::ordered_json::array();
    for (const Hurdle& h : lv.hurdles)
        j["hurdles"].push_back({{"kind", HurdleKindName(h.kind)}, {"position", P(h.position)}, {"yaw", D(h.yaw)}});
    j["traffic"] = nlohmann::ordered_json::array();
    for (const TrafficRoute& t : lv.traffic) {
        auto path = nlohmann::ordered_json::array();
        for (const Vec3& p : t.path) path.push_back(P(p));
        j["traffic"].push_back({{"path", path}, {"speed", D(t.speed)}, {"start", D(t.start)}, {"loop", t.loop}});
    }
    j["delivery"] = {{"position", P(lv.delivery.position)}, {"yaw", D(lv.delivery.yaw)}};
    // One point per line would make routes hard to read; keep each [x, z] on one line.
    std::string out = j.dump(1);
    std::string compact;
    compact.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Collapse "[\n   x,\n   z\n  ]" pairs of numbers.
        if (out[i] == '[') {
            size_t close = out.find(']', i);
            std::string inner = out.substr(i + 1, close == std::string::npos ? 0 : close - i - 1);
            if (close != std::string::npos && inner.find('[') == std::string::npos &&
                inner.find('{') == std::string::npos && inner.find('"') == std::string::npos) {
                std::string flat = "[";
                bool space = false;
                for (char c : inner) {
                    if (c == '\n' || c == ' ') {
                        space = true;
                        continue;
                    }
                    if (space && flat.back() == ',') flat += ' ';
                    space = false;
                    flat += c;
                }
                compact += flat + "]";
                i = close;
                continue;
            }
        }
        compact += out[i];
    }
    return compact + "\n";
}

}  // namespace content::levels
