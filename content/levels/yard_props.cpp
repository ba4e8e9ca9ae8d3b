/*
 * Turns the yard's prop JSON into props and lot lines, recovering piece by piece. ReadProp reads a
 * prop and, by calling itself, its parts, and throws Invalid at the first broken field;
 * ParseYardProps catches that for one top-level prop at a time and puts in the match that Same
 * finds in the fallback. LoadYardProps parses the built-in text first, because that result is the
 * fallback for the content file. It also keeps the last text that parsed without a logged problem,
 * in a static with no lock, so calls must not overlap.
 */
#include "content/levels/yard_props.h"

#include <array>
#include <optional>
#include <utility>

#include "content/files/content_files.h"
#include "engine/core/log.h"

namespace content::yard {

extern const char kShippedYardProps[];

namespace {
using nlohmann::json;
using files::Invalid;
namespace r = files::json_read;

constexpr float kFar = 1000.0f;
// The position here is the number stored in Prop::bay, so "oil" is 3, and Same uses that number to
// get back to the key. Keep the order in step with the yard's bays, and the names in step with the
// message in ReadProp.
constexpr std::array<const char*, kBayCount> kBayKeys{"paint", "wash", "lift", "oil", "engine"};

std::optional<float> MaybeNum(const json& obj, const std::string& path, const char* key, float lo, float hi) {
    // An absent key stays apart from a given 0, so whoever uses the value can tell "not set" from
    // "set to nothing".
    if (!obj.contains(key)) return std::nullopt;
    return r::NumberField(obj, path, key, lo, hi);
}
Vec3 Triple(const json& obj, const std::string& path, const char* key) {
    const Vec3 v = r::Vec3(r::Field(obj, path, key), r::Join(path, key));
    // Both limits are allowed values. Rotations and swing angles pass through here too, so the
    // same bound applies to degrees.
    for (float c : {v.x, v.y, v.z})
        if (c < -kFar || c > kFar) throw Invalid{r::Join(path, key), "is out of range"};
    return v;
}
// "at": one [x, y, z] or a list of them.
std::vector<Vec3> Places(const json& obj, const std::string& path) {
    const json& at = r::Field(obj, path, "at");
    const std::string p = r::Join(path, "at");
    // The first element decides the form: [1, 2, 3] starts with a number and is one place, while
    // [[1, 2, 3], [4, 5, 6]] is two. An empty array must be ruled out before at[0] is touched; it
    // then goes to the single-place read below.
    if (at.is_array() && !at.empty() && at[0].is_array()) {
        std::vector<Vec3> out;
        for (size_t i = 0; i < at.size(); ++i) out.push_back(r::Vec3(at[i], r::Index(p, i)));
        return out;
    }
    return {r::Vec3(at, p)};
}

PropParticles ReadParticles(const json& v, const std::string& path) {
    r::Object(v, path, {"shape", "radius", "angle", "speed", "size", "end_size", "lifetime", "rate", "loop", "duration",
                        "colour", "gravity"});
    PropParticles p;
    if (v.contains("shape")) {
        const std::string shape = r::Text(v["shape"], r::Join(path, "shape"));
        if (shape != "cone" && shape != "sphere") throw Invalid{r::Join(path, "shape"), "must be \"cone\" or \"sphere\""};
        // Set only when a shape is given, so false means "cone was asked for" and an empty
        // optional means nothing was said.
        p.sphere = shape == "sphere";
    }
    if (v.contains("loop")) p.loop = r::Bool(v["loop"], r::Join(path, "loop"));
    if (v.contains("colour")) p.colour = r::Colour(v["colour"], r::Join(path, "colour"));
    p.radius = MaybeNum(v, path, "radius", 0, 100);
    p.angle = MaybeNum(v, path, "angle", 0, 90);
    p.speed = MaybeNum(v, path, "speed", 0, 100);
    p.size = MaybeNum(v, path, "size", 0, 100);
    p.endSize = MaybeNum(v, path, "end_size", 0, 100);
    p.lifetime = MaybeNum(v, path, "lifetime", 0, 60);
    p.rate = MaybeNum(v, path, "rate", 0, 10000);
    p.duration = MaybeNum(v, path, "duration", 0, 600);
    p.gravity = MaybeNum(v, path, "gravity", -10, 10);
    return p;
}

// Parts come back through here with topLevel false, which refuses bay, role, swing and rise on
// them. The two key lists repeat the shared keys, so a new one must go into both. A throw from a
// part at any depth abandons the whole top-level prop, since the catch is in ParseYardProps.
Prop ReadProp(const json& v, const std::string& path, bool topLevel) {
    if (topLevel)
        r::Object(v, path, {"bay", "name", "at", "rotation", "mesh", "size", "material", "colour", "smoothness", "shadows",
                            "collider", "trigger", "tag", "particles", "active", "parts", "note", "role", "swing", "rise"});
    else
        r::Object(v, path, {"name", "at", "rotation", "mesh", "size", "material", "colour", "smoothness", "shadows",
                            "collider", "trigger", "tag", "particles", "active", "parts", "note"});
    Prop p;
    p.name = r::Text(r::Field(v, path, "name"), r::Join(path, "name"));
    if (p.name.empty()) throw Invalid{r::Join(path, "name"), "must not be empty"};
    p.at = Places(v, path);
    if (v.contains("rotation")) p.rotation = Triple(v, path, "rotation");
    if (v.contains("mesh")) {
        const std::string mesh = r::Text(v["mesh"], r::Join(path, "mesh"));
        if (mesh == "box") {
            p.mesh = PropMesh::Box;
            p.size = Triple(v, path, "size");
            if (p.size.x <= 0 || p.size.y <= 0 || p.size.z <= 0) throw Invalid{r::Join(path, "size"), "must be above 0"};
        } else if (mesh == "cylinder") {
            p.mesh = PropMesh::Cylinder;
            const json& size = r::Array(r::Field(v, path, "size"), r::Join(path, "size"), 3, 3);
            const std::string sp = r::Join(path, "size");
            // The third number is a segment count, not a depth: [0.5, 2, 16] gives radius 0.5,
            // height 2 and 16 segments, and size.z stays 0.
            p.size = {r::Number(size[0], r::Index(sp, 0), 0.001f, 100), r::Number(size[1], r::Index(sp, 1), 0.001f, 100), 0};
            p.segments = r::Int(size[2], r::Index(sp, 2), 3, 128);
        } else {
            throw Invalid{r::Join(path, "mesh"), "must be \"box\" or \"cylinder\""};
        }
        p.material = r::Text(r::Field(v, path, "material"), r::Join(path, "material"));
        p.colour = r::Colour(r::Field(v, path, "colour"), r::Join(path, "colour"));
        if (v.contains("smoothness")) p.smoothness = r::NumberField(v, path, "smoothness", 0, 1);
        if (v.contains("shadows")) p.shadows = r::Bool(v["shadows"], r::Join(path, "shadows"));
    } else {
        // Looks that would have no effect without a mesh are refused, so a forgotten "mesh" is
        // reported and not silently ignored.
        for (const char* key : {"size", "material", "colour", "smoothness", "shadows"})
            if (v.contains(key)) throw Invalid{r::Join(path, key), "needs a \"mesh\""};
    }
    if (v.contains("collider")) {
        const json& c = v["collider"];
        const std::string cp = r::Join(path, "collider");
        r::Object(c, cp, {"size", "centre"});
        p.colliderSize = Triple(c, cp, "size");
        if (c.contains("centre")) p.colliderCentre = Triple(c, cp, "centre");
    }
    if (v.contains("trigger")) p.trigger = Triple(v, path, "trigger");
    if (v.contains("tag")) p.tag = r::Text(v["tag"], r::Join(path, "tag"));
    if (v.contains("particles")) p.particles = ReadParticles(v["particles"], r::Join(path, "particles"));
    if (v.contains("active")) p.active = r::Bool(v["active"], r::Join(path, "active"));
    if (v.contains("parts")) {
        const json& parts = r::Array(v["parts"], r::Join(path, "parts"), 0, 100);
        for (size_t i = 0; i < parts.size(); ++i) p.parts.push_back(ReadProp(parts[i], r::Index(r::Join(path, "parts"), i), false));
    }
    // A part keeps the default bay 0, which does not mean it belongs to the paint bay.
    if (!topLevel) return p;

    const std::string bay = r::Text(r::Field(v, path, "bay"), r::Join(path, "bay"));
    // The default of 0 is a real bay, so -1 has to mark "no match" for the check after the loop.
    p.bay = -1;
    for (int i = 0; i < kBayCount; ++i)
        if (bay == kBayKeys[size_t(i)]) p.bay = i;
    if (p.bay < 0) throw Invalid{r::Join(path, "bay"), "must be one of paint, wash, lift, oil, engine"};
    // A missing role and an empty one both end as PropRole::None.
    const std::string role = v.contains("role") ? r::Text(v["role"], r::Join(path, "role")) : "";
    // A role's numbers are required with it and meaningless without it.
    auto needs = [&](const char* key, bool wanted) {
        // One comparison covers both mistakes: a lifter without "rise" is told it is missing, and
        // a lifter with "swing" is told that it only goes with its role.
        if (v.contains(key) != wanted)
            throw Invalid{r::Join(path, key), wanted ? "is missing" : "only goes with its role"};
    };
    // These two calls must stay ahead of the role branches, which index v["swing"] and v["rise"]
    // directly; on a const json a missing key there is undefined.
    needs("swing", role == "paint_door");
    needs("rise", role == "lifter");
    if (role.empty()) {
        p.role = PropRole::None;
    } else if (role == "paint_door") {
        p.role = PropRole::PaintDoor;
        const std::string sp = r::Join(path, "swing");
        r::Object(v["swing"], sp, {"to", "seconds"});
        p.swingTo = Triple(v["swing"], sp, "to");
        p.seconds = r::NumberField(v["swing"], sp, "seconds", 0.01f, 60);
    } else if (role == "lifter") {
        p.role = PropRole::Lifter;
        const std::string rp = r::Join(path, "rise");
        r::Object(v["rise"], rp, {"height", "seconds"});
        p.height = r::NumberField(v["rise"], rp, "height", 0, 10);
        p.seconds = r::NumberField(v["rise"], rp, "seconds", 0.01f, 60);
    } else if (role == "paint_smoke") {
        p.role = PropRole::PaintSmoke;
        if (!p.particles) throw Invalid{r::Join(path, "particles"), "is missing"};
    } else if (role == "washing_panel") {
        p.role = PropRole::WashingPanel;
    } else {
        throw Invalid{r::Join(path, "role"), "must be one of paint_door, lifter, paint_smoke, washing_panel"};
    }
    // Places never returns an empty list, so this refuses two or more copies. A moving prop is
    // looked up by its role, which should lead to one place.
    if (p.role != PropRole::None && p.at.size() != 1) throw Invalid{r::Join(path, "at"), "must be one place for a role"};
    return p;
}

LotLines ReadLotLines(const json& v, const std::string& path) {
    r::Object(v, path, {"first", "step", "count", "size", "note"});
    auto ground = [&](const char* key) { return r::Ground(r::Field(v, path, key), r::Join(path, key), -kFar, kFar, -kFar, kFar); };
    LotLines l;
    l.first = ground("first");
    l.step = ground("step");
    l.count = r::IntField(v, path, "count", 0, 1000);
    // Read as a ground pair for its two numbers only: x is the width and z the length. They must
    // be above 0 even when count is 0.
    const Vec3 size = ground("size");
    l.width = size.x;
    l.length = size.z;
    if (l.width <= 0 || l.length <= 0) throw Invalid{r::Join(path, "size"), "must be above 0"};
    return l;
}

// Works on the raw JSON, because the prop it came from failed to parse. Name and bay must
// therefore be intact for a match, and the first match wins when the fallback holds duplicates.
// The pointer leads into the fallback and lasts only as long as it does.
const Prop* Same(const YardProps* fallback, const json& v) {
    if (!fallback || !v.is_object() || !v.contains("name") || !v.contains("bay")) return nullptr;
    for (const Prop& p : fallback->bayProps)
        if (v["bay"].is_string() && v["name"] == p.name && v["bay"] == kBayKeys[size_t(p.bay)]) return &p;
    return nullptr;
}
}  // namespace

YardProps ParseYardProps(const std::string& text, const std::string& fileName, const YardProps* fallback, bool* clean) {
    if (clean) *clean = false;  // until the end is reached with nothing logged
    bool logged = false;
    std::string error;
    // The document's shape first; each prop is then read on its own, so one broken prop costs only itself.
    std::optional<json> doc = files::ParseDocument<json>(text, fileName, &error, [](const json& d) {
        // Only the outline is checked here. A missing or broken "lot_lines" passes and is caught
        // on its own further down, so it doesn't cost the props.
        r::Object(d, "", {"bay_props", "lot_lines"});
        r::Array(r::Field(d, "", "bay_props"), "bay_props", 0, 1000);
        return d;
    });
    YardProps out;
    if (!doc) {
        engine::LogError("yard props: {}; using the props the game was built with", error);
        return fallback ? *fallback : out;
    }
    const json& props = (*doc)["bay_props"];
    for (size_t i = 0; i < props.size(); ++i) {
        const std::string path = r::Index("bay_props", i);
        try {
            out.bayProps.push_back(ReadProp(props[i], path, true));
        } catch (const Invalid& e) {
            const Prop* same = Same(fallback, props[i]);
            logged = true;
            engine::LogError("yard props: {}: {}: {}; {}", fileName, e.field, e.problem,
                             same ? "using the built-in copy of it" : "left out");
            // Pushed at the point where the broken prop would have gone, so the file's order is
            // kept.
            if (same) out.bayProps.push_back(*same);
        }
    }
    try {
        out.lotLines = ReadLotLines(r::Field(*doc, "", "lot_lines"), "lot_lines");
    } catch (const Invalid& e) {
        logged = true;
        engine::LogError("yard props: {}: {}: {}; {}", fileName, e.field, e.problem,
                         fallback ? "using the built-in lot lines" : "no lot lines");
        if (fallback) out.lotLines = fallback->lotLines;
    }
    if (clean) *clean = !logged;
    return out;
}

YardProps LoadYardProps() {
    constexpr char kFile[] = "yard_props.json";
    // Parsed with no fallback, since it is the fallback: a broken prop in it is just left out.
    static const YardProps shipped = ParseYardProps(kShippedYardProps, kFile, nullptr);
    static std::optional<std::pair<std::string, YardProps>> lastClean;
    std::string error;
    if (auto text = files::ReadContentFile(std::string("levels/") + kFile, &error)) {
        // Compares the whole text, so an edit to the file takes effect on the next load.
        if (lastClean && lastClean->first == *text) return lastClean->second;
        bool clean = false;
        YardProps props = ParseYardProps(*text, kFile, &shipped, &clean);
        // A text with problems is not remembered, so it is parsed and logged again on each load.
        // Here *text is moved from and must not be read afterwards, while props is copied because
        // it is returned next.
        if (clean) lastClean.emplace(std::move(*text), props);
        return props;
    }
    engine::LogError("yard props: {}; using the props the game was built with", error);
    return shipped;
}

}  // namespace content::yard
