/*
 * Turns the yard's JSON text into one YardLayout, all or nothing. Small readers each take a value
 * and the path that names it, and throw Invalid with that path when a rule is broken; ParseYard
 * runs them inside files::ParseDocument, so one bad field costs the whole layout. Layout puts the
 * content file, then the built-in text, through the same parser and keeps the result for the rest
 * of the process.
 */
#include "content/levels/yard_file.h"

#include "content/files/content_files.h"
#include "engine/core/log.h"

namespace content::yard {

// Has no size here, so it becomes a std::string by its terminating zero.
extern const char kShippedYard[];

namespace {
using nlohmann::json;
using files::Invalid;
namespace r = files::json_read;

constexpr float kFar = 1000.0f;

// A function pointer carries no default arguments, so each call must give both limits.
constexpr auto Num = &r::NumberField;
Vec3 Ground(const json& v, const std::string& path) { return r::Ground(v, path, -kFar, kFar, -kFar, kFar); }
Rect Area(const json& v, const std::string& path) {
    // The size is checked before indexing, since reading past the end of a const json array is
    // undefined.
    if (!v.is_array() || v.size() != 4) throw Invalid{path, "must be [x0, z0, x1, z1]"};
    float c[4];
    for (size_t i = 0; i < 4; ++i) c[i] = r::Number(v[i], r::Index(path, i), -kFar, kFar);
    // Equal edges are refused too: [0, 5, 10, 5] fails because z0 equals z1.
    if (c[0] >= c[2] || c[1] >= c[3]) throw Invalid{path, "must have x0 < x1 and z0 < z1"};
    return {c[0], c[1], c[2], c[3]};
}
template <class T, class Read>
std::vector<T> List(const json& doc, const char* key, size_t minSize, size_t maxSize, Read read) {
    // Passing the same number as minSize and maxSize demands an exact count, as bays and starts
    // do.
    const json& list = r::Array(r::Field(doc, "", key), key, minSize, maxSize);
    std::vector<T> out;
    for (size_t i = 0; i < list.size(); ++i) out.push_back(read(list[i], r::Index(key, i)));
    return out;
}
StartPlace Placed(const json& v, const std::string& path) {
    r::Object(v, path, {"position", "yaw", "note"});
    // The yaw is stored as written, not wrapped: 370 stays 370.
    return {Ground(r::Field(v, path, "position"), r::Join(path, "position")), Num(v, path, "yaw", -360, 720)};
}
Rect Noted(const json& v, const std::string& path) {
    r::Object(v, path, {"rect", "note"});
    return Area(r::Field(v, path, "rect"), r::Join(path, "rect"));
}
BayPlace BayAt(const json& v, const std::string& path) {
    r::Object(v, path, {"ring", "sign", "lane_x", "z_in", "z_out", "yaw", "anchor", "building"});
    BayPlace b;
    b.ringName = r::TextField(v, path, "ring");
    b.label = r::TextField(v, path, "sign");
    b.laneX = Num(v, path, "lane_x", -kFar, kFar);
    b.zIn = Num(v, path, "z_in", -kFar, kFar);
    b.zOut = Num(v, path, "z_out", -kFar, kFar);
    b.yaw = Num(v, path, "yaw", -360, 720);
    b.anchor = Ground(r::Field(v, path, "anchor"), r::Join(path, "anchor"));
    b.building = Area(r::Field(v, path, "building"), r::Join(path, "building"));
    if (b.ringName.empty()) throw Invalid{r::Join(path, "ring"), "must not be empty"};
    return b;
}
// Sorted, at least two lines a side, so every crossing and road end is known.
std::vector<float> GridLines(const json& v, const std::string& path) {
    const json& list = r::Array(v, path, 2, 20);
    std::vector<float> out;
    for (size_t i = 0; i < list.size(); ++i) {
        out.push_back(r::Number(list[i], r::Index(path, i), -kFar, kFar));
        // Equal neighbours fail as well: [0, 40, 40] is refused at index 2. ParseYard relies on
        // this order when it takes front() and back() as the outermost roads.
        if (i > 0 && out[i] <= out[i - 1]) throw Invalid{r::Index(path, i), "must be above the one before"};
    }
    return out;
}
RoadGrid ReadRoads(const json& v, const std::string& path) {
    r::Object(v, path, {"streets_x", "avenues_z", "half_width", "lane_offset"});
    RoadGrid g;
    g.streetsX = GridLines(r::Field(v, path, "streets_x"), r::Join(path, "streets_x"));
    g.avenuesZ = GridLines(r::Field(v, path, "avenues_z"), r::Join(path, "avenues_z"));
    g.halfWidth = Num(v, path, "half_width", 1, 50);
    g.laneOffset = Num(v, path, "lane_offset", 0.1f, 50);
    // Keeps a lane's middle inside the kerb: with a half_width of 6, an offset of 6 is refused and
    // 5.9 passes.
    if (g.laneOffset >= g.halfWidth) throw Invalid{r::Join(path, "lane_offset"), "must be less than half_width"};
    return g;
}
}  // namespace

std::optional<YardLayout> ParseYard(const std::string& text, const std::string& fileName, std::string* error) {
    return files::ParseDocument<YardLayout>(text, fileName, error, [](const json& doc) {
        r::Object(doc, "", {"roads", "walls", "bays", "starts", "second_car", "delivery_pads", "lot_cars", "paved",
                            "buildings", "gravel"});
        YardLayout y;
        y.roads = ReadRoads(r::Field(doc, "", "roads"), "roads");
        y.walls = Area(r::Field(doc, "", "walls"), "walls");
        // The outermost centrelines widened by half a road. Streets from -100 to 100 with a
        // half_width of 8 span -108 to 108, and walls standing exactly there still pass the test
        // below.
        const Rect roads{y.roads.streetsX.front() - y.roads.halfWidth, y.roads.avenuesZ.front() - y.roads.halfWidth,
                         y.roads.streetsX.back() + y.roads.halfWidth, y.roads.avenuesZ.back() + y.roads.halfWidth};
        if (roads.x0 < y.walls.x0 || roads.z0 < y.walls.z0 || roads.x1 > y.walls.x1 || roads.z1 > y.walls.z1)
            throw Invalid{"walls", "must enclose every road"};
        y.secondCar = Placed(r::Field(doc, "", "second_car"), "second_car");
        y.bays = List<BayPlace>(doc, "bays", kBayCount, kBayCount, BayAt);
        y.starts = List<StartPlace>(doc, "starts", 3, 3, Placed);
        y.pads = List<DeliveryPad>(doc, "delivery_pads", 1, 100, [](const json& v, const std::string& p) {
            r::Object(v, p, {"position", "access"});
            return DeliveryPad{Ground(r::Field(v, p, "position"), r::Join(p, "position")),
                               Ground(r::Field(v, p, "access"), r::Join(p, "access"))};
        });
        y.lotCars = List<StartPlace>(doc, "lot_cars", 0, 100, Placed);
        // At least one is required because the first rectangle stands for the customer lot; List
        // keeps the file's order.
        y.paved = List<Rect>(doc, "paved", 1, 100, Noted);
        y.buildings = List<Rect>(doc, "buildings", 0, 100, Noted);
        y.gravel = List<Rect>(doc, "gravel", 0, 100, Noted);
        return y;
    });
}

const YardLayout& Layout() {
    // Built on the first call, so later edits to the file don't show until the game restarts.
    static const YardLayout layout = [] {
        constexpr char kFile[] = "yard.json";
        std::string error;
        // A failed read and a failed parse both leave their reason in error and drop to the same
        // log line.
        if (auto text = files::ReadContentFile(std::string("levels/") + kFile, &error))
            if (auto y = ParseYard(*text, kFile, &error)) return *y;
        engine::LogError("yard: {}; using the yard the game was built with", error);
        std::string shippedError;
        if (auto y = ParseYard(kShippedYard, kFile, &shippedError)) return *y;
        engine::LogError("yard: the built-in copy is broken too: {}", shippedError);
        // The last resort has empty vectors and zero-sized walls, so its bays and starts can't be
        // indexed.
        return YardLayout{};
    }();
    return layout;
}

}  // namespace content::yard
