/*
 * Turns level JSON into LevelData, keeps the loaded levels in memory and writes a level back out
 * as JSON. A request goes through the cache to LoadLevel, which reads the file and hands its text
 * to ParseLevel; if either step fails, GenerateLevel supplies the layout instead. Parsing checks
 * fields, ranges and counts, but does not run CheckLayout's rules on the layout. The cache is
 * shared state behind one mutex, and what it hands out points into it, so ClearLevelCache must not
 * run while a caller still uses a level.
 */
#include "content/levels/level_loader.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "content/files/content_files.h"
#include "content/levels/level_generator.h"
#include "content/levels/yard.h"
#include "engine/core/log.h"

namespace content::levels {

using engine::Vec3;
using nlohmann::json;

namespace {

using files::Invalid;
namespace r = files::json_read;

// [x, z] inside the yard's walls.
Vec3 Point(const json& v, const std::string& path) {
    const yard::Rect walls = yard::Walls();
    return r::Ground(v, path, walls.x0, walls.x1, walls.z0, walls.z1);
}
std::vector<Vec3> Points(const json& v, const std::string& path, size_t minSize) {
    r::Array(v, path, minSize, 100000);
    std::vector<Vec3> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(Point(v[i], r::Index(path, i)));
    return out;
}
// A heading in degrees; 0 when left out.
float Yaw(const json& obj, const std::string& path) {
    // The range leaves a full turn to spare on each side of 0 to 360, so -90 and 450 both pass.
    // The value is kept as written, not wrapped.
    auto it = obj.find("yaw");
    return it == obj.end() ? 0.0f : r::Number(*it, r::Join(path, "yaw"), -360, 720);
}
Placed PlacedAt(const json& v, const std::string& path) {
    r::Object(v, path, {"position", "yaw"});
    return {Point(r::Field(v, path, "position"), r::Join(path, "position")), Yaw(v, path)};
}

HurdleKind KindFrom(const json& v, const std::string& path) {
    const std::string s = r::Text(v, path);
    if (s == "cone") return HurdleKind::Cone;
    if (s == "barrier") return HurdleKind::Barrier;
    if (s == "parked_car") return HurdleKind::ParkedCar;
    if (s == "crates") return HurdleKind::Crates;
    throw Invalid{path, "must be one of cone, barrier, parked_car, crates, not \"" + s + "\""};
}

// An expected mode or level of 0 means there is nothing to compare with, and any value in range is
// accepted. Otherwise a file copied under another level's name is rejected.
LevelData Parse(const json& root, int expectMode, int expectLevel) {
    r::Object(root, "", {"mode", "level", "tasks", "route", "rings", "stars", "hurdles", "traffic", "delivery"});
    LevelData lv;
    lv.mode = r::IntField(root, "", "mode", 1, 3);
    lv.level = r::IntField(root, "", "level", 1, 10);
    if (expectMode > 0 && lv.mode != expectMode)
        throw Invalid{"mode", fmt::format("is {} but the file is for mode {}", lv.mode, expectMode)};
    if (expectLevel > 0 && lv.level != expectLevel)
        throw Invalid{"level", fmt::format("is {} but the file is for level {}", lv.level, expectLevel)};
    lv.tasks = r::IntField(root, "", "tasks", 1, 5);

    // The task count has to be read first because it fixes the number of legs: 3 tasks need
    // exactly 4, one to each bay and one to the delivery point.
    const json& route = r::Array(r::Field(root, "", "route"), "route", size_t(lv.tasks) + 1, size_t(lv.tasks) + 1);
    for (size_t i = 0; i < route.size(); ++i) lv.route.push_back(Points(route[i], r::Index("route", i), 2));

    // Rings, hurdles and traffic may be left out, which leaves their lists empty; stars and the
    // delivery point are required.
    if (auto it = root.find("rings"); it != root.end()) {
        r::Array(*it, "rings", 0, 1000);
        for (size_t i = 0; i < it->size(); ++i) lv.rings.push_back(PlacedAt((*it)[i], r::Index("rings", i)));
    }
    // The inner check holds the upper limit of three stars, since Points by itself would allow far
    // more.
    lv.stars = Points(r::Array(r::Field(root, "", "stars"), "stars", 1, 3), "stars", 1);

    if (auto it = root.find("hurdles"); it != root.end()) {
        r::Array(*it, "hurdles", 0, 1000);
        for (size_t i = 0; i < it->size(); ++i) {
            const std::string p = r::Index("hurdles", i);
            const json& h = (*it)[i];
            r::Object(h, p, {"kind", "position", "yaw"});
            Hurdle hd;
            hd.kind = KindFrom(r::Field(h, p, "kind"), r::Join(p, "kind"));
            hd.position = Point(r::Field(h, p, "position"), r::Join(p, "position"));
            hd.yaw = Yaw(h, p);
            lv.hurdles.push_back(hd);
        }
    }
    if (auto it = root.find("traffic"); it != root.end()) {
        r::Array(*it, "traffic", 0, 16);
        for (size_t i = 0; i < it->size(); ++i) {
            const std::string p = r::Index("traffic", i);
            const json& t = (*it)[i];
            r::Object(t, p, {"path", "speed", "start", "loop"});
            TrafficRoute tr;
            tr.path = Points(r::Field(t, p, "path"), r::Join(p, "path"), 2);
            tr.speed = r::NumberField(t, p, "speed", 0.5f, 20.0f);
            // When left out, start and loop keep the defaults of TrafficRoute: 0 metres and true.
            if (auto s = t.find("start"); s != t.end()) tr.start = r::Number(*s, r::Join(p, "start"), 0, 100000);
            if (auto l = t.find("loop"); l != t.end()) tr.loop = r::Bool(*l, r::Join(p, "loop"));
            lv.traffic.push_back(std::move(tr));
        }
    }
    lv.delivery = PlacedAt(r::Field(root, "", "delivery"), "delivery");
    return lv;
}

// Two decimals, written as the short decimal they are rather than the nearest float.
double D(float v) { return std::round(double(v) * 100.0) / 100.0; }
// Height is dropped because positions lie on the ground; Point reads the same [x, z] pair back.
nlohmann::ordered_json P(const Vec3& v) { return nlohmann::ordered_json::array({D(v.x), D(v.z)}); }

// The level files are the one source of each level's task count: a file that is broken
// elsewhere still gives its count to the generated layout, and one that names none gets the
// shortest job.
constexpr int kFallbackTasks = 1;
// Parses the text a second time and looks at nothing but the count, so a file with 3 tasks and a
// misspelt hurdle kind still yields 3. No error is passed on, as the caller already has the one
// from the full parse.
int TasksOf(const std::string& text) {
    auto tasks = files::ParseDocument<int>(text, "", nullptr, [](const json& doc) {
        if (!doc.is_object()) throw Invalid{"", "must be an object"};
        return r::IntField(doc, "", "tasks", 1, 5);
    });
    return tasks.value_or(kFallbackTasks);
}

bool FileFor(const std::string& name, int& mode, int& level) {
    return std::sscanf(name.c_str(), "mode%d_level%d.json", &mode, &level) == 2;
}

}  // namespace

// These spellings must match the ones KindFrom accepts, or a level written by ToJson could not be
// read back.
const char* HurdleKindName(HurdleKind k) {
    switch (k) {
        case HurdleKind::Cone: return "cone";
        case HurdleKind::Barrier: return "barrier";
        case HurdleKind::ParkedCar: return "parked_car";
        case HurdleKind::Crates: return "crates";
    }
    return "cone";
}

// The level is padded to two digits: mode 1, level 3 gives "mode1_level03.json".
std::string LevelFileName(int mode, int level) { return fmt::format("mode{}_level{:02}.json", mode, level); }

// This does not itself empty the cache. Levels already read stay as they are until ClearLevelCache
// is called.
void SetLevelDirectory(std::string dir) { files::SetFolder("levels", std::move(dir)); }
std::string LevelDirectory() { return files::FolderPath("levels"); }

std::optional<LevelData> ParseLevel(std::string_view text, const std::string& fileName, std::string* error) {
    int mode = 0, level = 0;
    // Both are reset because sscanf may have stored a mode before failing on the level:
    // "mode2_test.json" would leave 2 behind.
    if (!FileFor(fileName, mode, level)) mode = level = 0;
    return files::ParseDocument<LevelData>(std::string(text), fileName, error, [&](const json& doc) {
        LevelData lv = Parse(doc, mode, level);
        lv.source = fileName;
        return lv;
    });
}

// Reads the file on each call, past the cache. Unreadable text gives a generated level with one
// task; rejected text gives one with the count TasksOf can still find.
LevelData LoadLevel(int mode, int level) {
    const std::string name = LevelFileName(mode, level);
    std::string error;
    const std::optional<std::string> text = files::ReadFolderFile("levels", name, &error);
    if (!text) {
        engine::LogError("level file {}; using the built-in layout of mode {} level {} with {} task", error, mode, level,
                         kFallbackTasks);
        return GenerateLevel(mode, level, kFallbackTasks);
    }
    if (auto lv = ParseLevel(*text, name, &error)) return *lv;
    const int tasks = TasksOf(*text);
    engine::LogError("level file rejected: {}; using the built-in layout of mode {} level {} with {} task{}", error, mode,
                     level, tasks, tasks == 1 ? "" : "s");
    return GenerateLevel(mode, level, tasks);
}

namespace {
// Fill and FindLevel both assume ten levels to a mode, so this number cannot change without them.
constexpr int kLevelCount = 30;  // three modes of ten

// Each level is read the first time it is asked for; the slots never move, so what was handed out
// stays valid until the cache is cleared.
struct LevelCache {
    std::vector<LevelData> levels;
    // Tells loaded slots from untouched ones, which hold a default LevelData that looks like mode
    // 1, level 1.
    std::vector<bool> read;
    // The caller must hold g_cacheMutex. Slot 17 is mode 2, level 8.
    void Fill(size_t i) {
        if (levels.empty()) levels.resize(kLevelCount), read.assign(kLevelCount, false);
        // The flag is set after the load, so a load that throws leaves the slot to be tried again.
        if (!read[i]) levels[i] = LoadLevel(int(i) / 10 + 1, int(i) % 10 + 1), read[i] = true;
    }
};
// Held during loading too, so two threads asking for the same level do not both read it.
std::mutex g_cacheMutex;
LevelCache& Cache() {
    static LevelCache c;
    return c;
}
}  // namespace

const std::vector<LevelData>& AllLevels() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& c = Cache();
    for (size_t i = 0; i < kLevelCount; ++i) c.Fill(i);
    return c.levels;
}

// Gives nullptr outside modes 1 to 3 and levels 1 to 10. Mode 3, level 4 is slot 23.
const LevelData* FindLevel(int mode, int level) {
    if (mode < 1 || mode > 3 || level < 1 || level > 10) return nullptr;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& c = Cache();
    const size_t i = size_t((mode - 1) * 10 + (level - 1));
    c.Fill(i);
    return &c.levels[i];
}

void ClearLevelCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // Destroys the stored levels, so pointers from FindLevel dangle afterwards. The empty list
    // makes the next Fill size it again.
    Cache() = LevelCache{};
}

// The source is not written; ParseLevel sets it from the file name.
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
            // The first closing bracket ends the innermost array. For an outer array the text up
            // to it contains another '[', '{' or quote, so just its bracket is copied and the scan
            // moves inward. This relies on no string in the output containing brackets.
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
                    // Whitespace survives only as one space after a comma, so "[\n 12.5,\n
                    // -3.0\n]" becomes "[12.5, -3.0]" and an empty array stays "[]".
                    if (space && flat.back() == ',') flat += ' ';
                    space = false;
                    flat += c;
                }
                compact += flat + "]";
                // The loop's own increment then steps past the closing bracket, which has already
                // been written.
                i = close;
                continue;
            }
        }
        compact += out[i];
    }
    return compact + "\n";
}

}  // namespace content::levels
