/*
 * Turns the JSON text of the catalogue into a Catalogue with no gaps and keeps it for the process.
 * Cars() reads the content file once and passes the text to ParseCatalogue, which takes the trim
 * colours first because the cars refer to them, then the paints, then the cars. The field readers
 * throw Invalid with the element's path and the problem. Each paint and each car is caught on its
 * own, so a bad entry costs only itself, while a fault in the outer structure ends the reading at
 * that point. Whatever is then still empty is filled before the result is returned.
 */
#include "content/cars/car_data.h"

#include <algorithm>
#include <map>

#include "content/files/content_files.h"
#include "engine/core/log.h"

namespace content::cars {

namespace {

using nlohmann::json;
using files::Invalid;
namespace r = files::json_read;

constexpr char kFile[] = "cars.json";
constexpr float kFar = 100.0f;  // metres: any body coordinate

using TrimColours = std::map<std::string, engine::Color>;

// A string is looked up among the trim colours and any other value is read as a colour in place.
// An unknown name throws, which rejects the whole car that uses it.
engine::Color ColourOf(const json& v, const std::string& path, const TrimColours& named) {
    if (!v.is_string()) return r::Colour(v, path);
    auto it = named.find(v.get<std::string>());
    if (it == named.end()) throw Invalid{path, "names no trim colour: \"" + v.get<std::string>() + "\""};
    return it->second;
}

constexpr auto Num = &r::NumberField;

// Reads 1 to 64 [z, value] pairs in order of z, the order carmesh::Sample needs to find the pair
// around a position.
std::vector<carmesh::Key> Keys(const json& v, const std::string& path) {
    r::Array(v, path, 1, 64);
    std::vector<carmesh::Key> out;
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string at = r::Index(path, i);
        if (!v[i].is_array() || v[i].size() != 2) throw Invalid{at, "must be [z, value]"};
        const float z = r::Number(v[i][0], r::Index(at, 0), -kFar, kFar);
        // Equal z is allowed and makes a step: with [-1, 1], [0, 1], [0, 2], [1, 2] the sampled
        // value is 1 up to z = 0 and 2 just after it.
        if (!out.empty() && z < out.back().z) throw Invalid{at, "must not come before the key ahead of it"};
        out.push_back({z, r::Number(v[i][1], r::Index(at, 1), -kFar, kFar)});
    }
    return out;
}

// The caller sets the least number of points, 0 for lamps and 1 for exhausts; the limit is 16 for
// both.
std::vector<engine::Vec3> Points(const json& v, const std::string& path, size_t minSize) {
    r::Array(v, path, minSize, 16);
    std::vector<engine::Vec3> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(r::Vec3(v[i], r::Index(path, i)));
    return out;
}

std::vector<float> Numbers(const json& v, const std::string& path, size_t minSize, float lo, float hi) {
    r::Array(v, path, minSize, 16);
    std::vector<float> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(r::Number(v[i], r::Index(path, i), lo, hi));
    return out;
}

// The lower body runs the whole length with arches over the wheels; glass and roof are shells
// with a flat bottom.
carmesh::LoftSpec Loft(const json& v, const std::string& path, bool lower, const CarModel& car, float archGap) {
    if (lower)
        r::Object(v, path, {"z", "exponent", "half_width", "bottom", "top"});
    else
        r::Object(v, path, {"z", "exponent", "stations", "half_width", "bottom", "top"});
    carmesh::LoftSpec s;
    const std::vector<float> z = Numbers(r::Field(v, path, "z"), r::Join(path, "z"), 2, -kFar, kFar);
    // Numbers has already refused fewer than two values, so the size test catches three or more.
    // The strict order matters to the mesh: its end caps face -z at zBack and +z at zFront, and
    // would face inwards if the two were swapped.
    if (z.size() != 2 || z[0] >= z[1]) throw Invalid{r::Join(path, "z"), "must be [back, front] with back < front"};
    s.zBack = z[0], s.zFront = z[1];
    s.exponent = Num(v, path, "exponent", 1, 20);
    s.halfWidth = Keys(r::Field(v, path, "half_width"), r::Join(path, "half_width"));
    s.top = Keys(r::Field(v, path, "top"), r::Join(path, "top"));
    if (lower) {
        s.bottom = Keys(r::Field(v, path, "bottom"), r::Join(path, "bottom"));
        s.stations = 48;
        s.ring = 22;
        // The arch is a circle around the wheel's centre, which sits one wheel radius above the
        // ground. A wheel of 0.34 with a gap of 0.05 gets an arch of radius 0.39. The wheel fields
        // of the car must be filled in before this runs.
        const float radius = car.wheelRadius + archGap;
        s.arches = {{car.frontAxle, car.wheelRadius, radius}, {car.backAxle, car.wheelRadius, radius}};
    } else {
        // A single key gives the same value at every z, which is what makes the bottom flat.
        s.bottom = {{s.zBack, Num(v, path, "bottom", -kFar, kFar)}};
        s.stations = r::IntField(v, path, "stations", 2, 200);
        s.ring = 18;
    }
    return s;
}

// Reads one collider into the two output references. A size of zero or less on any axis is
// refused, so the physics gets a box with volume.
void Box(const json& v, const std::string& path, const char* key, engine::Vec3& centre, engine::Vec3& size) {
    const std::string p = r::Join(path, key);
    const json& b = r::Field(v, path, key);
    r::Object(b, p, {"centre", "size"});
    centre = r::Vec3(r::Field(b, p, "centre"), r::Join(p, "centre"));
    size = r::Vec3(r::Field(b, p, "size"), r::Join(p, "size"));
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) throw Invalid{r::Join(p, "size"), "must be above 0 on every axis"};
}

// Reads one car and throws at the first problem, so a car with two faults reports one of them and
// no half-read car is returned. The wheels come before the body because the lower loft cuts its
// arches from the wheel radius and the axles.
CarModel Car(const json& v, const std::string& path, const TrimColours& colours) {
    r::Object(v, path, {"name", "price", "stats", "ride_height", "wheels", "body", "trim", "colliders", "lamps",
                        "exhausts", "driver_eye", "light_bar", "handling"});
    CarModel c;
    c.name = r::TextField(v, path, "name");
    if (c.name.empty()) throw Invalid{r::Join(path, "name"), "must not be empty"};
    c.price = r::IntField(v, path, "price", 0, 100000000);

    const std::string sp = r::Join(path, "stats");
    const json& stats = r::Field(v, path, "stats");
    r::Object(stats, sp, {"speed", "handling", "braking", "acceleration"});
    c.speedStat = Num(stats, sp, "speed", 0, 1);
    c.handlingStat = Num(stats, sp, "handling", 0, 1);
    c.brakingStat = Num(stats, sp, "braking", 0, 1);
    c.accelerationStat = Num(stats, sp, "acceleration", 0, 1);

    c.rideHeight = Num(v, path, "ride_height", 0.1f, 5);
    const std::string wp = r::Join(path, "wheels");
    const json& w = r::Field(v, path, "wheels");
    r::Object(w, wp, {"radius", "width", "front_axle", "back_axle", "track", "suspension", "weight", "arch_gap"});
    c.wheelRadius = Num(w, wp, "radius", 0.1f, 2);
    c.wheelWidth = Num(w, wp, "width", 0.05f, 1);
    c.frontAxle = Num(w, wp, "front_axle", -10, 10);
    c.backAxle = Num(w, wp, "back_axle", -10, 10);
    if (c.backAxle >= c.frontAxle) throw Invalid{r::Join(wp, "back_axle"), "must lie behind front_axle"};
    c.track = Num(w, wp, "track", 0.1f, 3);
    c.suspension = Num(w, wp, "suspension", 0.01f, 2);
    c.wheelWeight = Num(w, wp, "weight", 1, 1000);
    // Not kept in the model: it lives on only in the radius of the lower body's arches.
    const float archGap = Num(w, wp, "arch_gap", 0, 1);

    const std::string bp = r::Join(path, "body");
    const json& body = r::Field(v, path, "body");
    r::Object(body, bp, {"lower", "glass", "roof"});
    c.lower = Loft(r::Field(body, bp, "lower"), r::Join(bp, "lower"), true, c, archGap);
    c.glass = Loft(r::Field(body, bp, "glass"), r::Join(bp, "glass"), false, c, archGap);
    c.roof = Loft(r::Field(body, bp, "roof"), r::Join(bp, "roof"), false, c, archGap);

    const std::string tp = r::Join(path, "trim");
    const json& trim = r::Field(v, path, "trim");
    r::Object(trim, tp, {"bumper", "boxes"});
    c.bumper = ColourOf(r::Field(trim, tp, "bumper"), r::Join(tp, "bumper"), colours);
    const std::string bxp = r::Join(tp, "boxes");
    const json& boxes = r::Array(r::Field(trim, tp, "boxes"), bxp, 0, 64);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const std::string p = r::Index(bxp, i);
        r::Object(boxes[i], p, {"from", "to", "colour", "note"});
        TrimBox b;
        b.from = r::Vec3(r::Field(boxes[i], p, "from"), r::Join(p, "from"));
        b.to = r::Vec3(r::Field(boxes[i], p, "to"), r::Join(p, "to"));
        // Trim boxes and the bumper may name a trim colour, so the colour table must be complete
        // before the first car is read.
        b.colour = ColourOf(r::Field(boxes[i], p, "colour"), r::Join(p, "colour"), colours);
        c.trim.push_back(b);
    }

    const std::string cp = r::Join(path, "colliders");
    const json& col = r::Field(v, path, "colliders");
    r::Object(col, cp, {"body", "cabin"});
    Box(col, cp, "body", c.bodyCentre, c.bodySize);
    Box(col, cp, "cabin", c.cabinCentre, c.cabinSize);

    const std::string lp = r::Join(path, "lamps");
    const json& lamps = r::Field(v, path, "lamps");
    r::Object(lamps, lp, {"brake", "reverse", "head"});
    c.brakeLamps = Points(r::Field(lamps, lp, "brake"), r::Join(lp, "brake"), 0);
    c.reverseLamps = Points(r::Field(lamps, lp, "reverse"), r::Join(lp, "reverse"), 0);
    c.headLamps = Points(r::Field(lamps, lp, "head"), r::Join(lp, "head"), 0);
    // The boost flames come out of the pipes: at least one.
    c.exhausts = Points(r::Field(v, path, "exhausts"), r::Join(path, "exhausts"), 1);
    c.driverEye = r::Vec3(r::Field(v, path, "driver_eye"), r::Join(path, "driver_eye"));

    // Looked up with find instead of a required read, so a car without the field is valid and its
    // lightBar stays empty.
    if (auto it = v.find("light_bar"); it != v.end()) {
        const std::string p = r::Join(path, "light_bar");
        r::Object(*it, p, {"height", "z", "red", "blue"});
        LightBar bar;
        bar.height = Num(*it, p, "height", 0, 5);
        bar.z = Num(*it, p, "z", -kFar, kFar);
        bar.red = Numbers(r::Field(*it, p, "red"), r::Join(p, "red"), 1, -3, 3);
        bar.blue = Numbers(r::Field(*it, p, "blue"), r::Join(p, "blue"), 1, -3, 3);
        c.lightBar = bar;
    }

    const std::string hp = r::Join(path, "handling");
    const json& h = r::Field(v, path, "handling");
    r::Object(h, hp, {"mass", "power", "shift_power", "top_speed", "max_steer", "drive", "springs", "damping",
                      "centre_of_mass_shift", "grip", "gears", "brake_grip", "anti_roll"});
    c.mass = Num(h, hp, "mass", 100, 50000);
    c.carPower = Num(h, hp, "power", 0, 1000);
    c.shiftPower = Num(h, hp, "shift_power", 0, 1000);
    c.topSpeed = Num(h, hp, "top_speed", 1, 1000);
    c.maxSteer = Num(h, hp, "max_steer", 1, 60);
    const std::string drive = r::TextField(h, hp, "drive");
    // The word is checked before the two flags are derived, because a misspelt one would pass both
    // of the tests below and count as all-wheel drive.
    if (drive != "front" && drive != "back" && drive != "all")
        throw Invalid{r::Join(hp, "drive"), "must be one of front, back, all, not \"" + drive + "\""};
    // Each flag excludes the opposite end: "front" gives true and false, "back" gives false and
    // true, "all" gives true twice.
    c.frontDrive = drive != "back";
    c.backDrive = drive != "front";
    c.springs = Num(h, hp, "springs", 100, 1e7f);
    c.damping = Num(h, hp, "damping", 0, 5);
    c.shiftCentre = r::Vec3(r::Field(h, hp, "centre_of_mass_shift"), r::Join(hp, "centre_of_mass_shift"));
    c.grip = Num(h, hp, "grip", 0.05f, 10);
    // Reverse and at least one forward gear.
    c.gears = Numbers(r::Field(h, hp, "gears"), r::Join(hp, "gears"), 2, -100, 100);
    c.brakeGrip = Num(h, hp, "brake_grip", 0, 10);
    const std::string ap = r::Join(hp, "anti_roll");
    const json& ar = r::Field(h, hp, "anti_roll");
    r::Object(ar, ap, {"front", "back"});
    c.antiRollFront = Num(ar, ap, "front", 0, 1e7f);
    c.antiRollBack = Num(ar, ap, "back", 0, 1e7f);
    return c;
}

// The colour is read directly, without the table of trim colours that ColourOf uses for cars.
Paint PaintAt(const json& v, const std::string& path) {
    r::Object(v, path, {"name", "colour", "price"});
    Paint p;
    p.name = r::TextField(v, path, "name");
    p.colour = r::Colour(r::Field(v, path, "colour"), r::Join(path, "colour"));
    p.price = r::IntField(v, path, "price", 0, 100000000);
    return p;
}

// What a file that cannot be read at all falls back to: a plain box-shaped car that drives, at
// a price the player cannot reach before the file is mended.
CarModel PlainCar() {
    // Fields not set here keep the defaults of CarModel, among them the wheels, mass and springs.
    // The gears and exhausts have no default entries, and Car() demands at least two and one of
    // them, so they are given below.
    CarModel c;
    c.name = "Car";
    // The highest price that Car() accepts from the file.
    c.price = 100000000;
    // One key per profile gives the same cross-section from end to end. No arches are set, so the
    // wheels get no cut-outs.
    auto box = [](float zb, float zf, float halfWidth, float bottom, float top) {
        carmesh::LoftSpec s;
        s.zBack = zb, s.zFront = zf;
        s.halfWidth = {{zb, halfWidth}};
        s.bottom = {{zb, bottom}};
        s.top = {{zb, top}};
        s.stations = 12;
        s.exponent = 6;
        return s;
    };
    c.lower = box(-2.2f, 2.2f, 0.88f, 0.35f, 0.95f);
    // The shells overlap so that no gap shows: the glass starts at 0.93 under the lower body's top
    // of 0.95, and the roof at 1.36 under the glass top of 1.4.
    c.glass = box(-1.4f, 1.0f, 0.8f, 0.93f, 1.4f);
    c.roof = box(-1.0f, 0.3f, 0.76f, 1.36f, 1.45f);
    // The colliders follow the shells: 0.63 plus or minus 0.33 covers heights 0.30 to 0.96, and
    // the length of 4.4 matches z from -2.2 to 2.2.
    c.bodyCentre = {0, 0.63f, 0}, c.bodySize = {1.8f, 0.66f, 4.4f};
    c.cabinCentre = {0, 1.2f, -0.2f}, c.cabinSize = {1.55f, 0.5f, 2.4f};
    c.exhausts = {{0.5f, 0.32f, -2.25f}};
    // Reverse comes first and is negative, then the forward gears from first upwards.
    c.gears = {-10.0f, 9.0f, 6.0f, 4.5f, 3.0f, 2.5f};
    return c;
}

}  // namespace

Catalogue ParseCatalogue(const std::string& text, const std::string& fileName, std::vector<std::string>* errors) {
    // A null errors pointer drops the messages; the result is filled in the same way.
    auto report = [&](const std::string& field, const std::string& problem) {
        if (errors) errors->push_back(fileName + ": " + (field.empty() ? "(document)" : field) + ": " + problem);
    };
    Catalogue out;
    // With exceptions turned off a syntax error yields a discarded value, which is tested inside
    // the try so that it is reported like any other problem.
    const json doc = json::parse(text, nullptr, false);
    // An empty slot marks an entry that failed. Slots keep their place in the list, because saved
    // progress refers to cars and paints by index.
    std::vector<std::optional<CarModel>> cars;
    std::vector<std::optional<Paint>> paints;
    std::vector<std::string> names;
    TrimColours colours;
    // A throw that reaches this level skips everything after it. One bad trim colour, for example,
    // leaves paints and cars unread, and the result is a single plain car and a white paint.
    try {
        if (doc.is_discarded()) throw Invalid{"(document)", "is not valid JSON"};
        r::Object(doc, "", {"trim_colours", "paints", "cars"});
        const json& tc = r::Field(doc, "", "trim_colours");
        if (!tc.is_object()) throw Invalid{"trim_colours", "must be an object"};
        for (auto it = tc.begin(); it != tc.end(); ++it)
            colours[it.key()] = r::Colour(it.value(), r::Join("trim_colours", it.key()));
        // A missing dark or chrome is reported without a throw, so the default in Catalogue stands
        // and reading goes on.
        for (auto [name, into] : {std::pair{"dark", &out.dark}, std::pair{"chrome", &out.chrome}}) {
            if (auto it = colours.find(name); it != colours.end())
                *into = it->second;
            else
                report(r::Join("trim_colours", name), "is missing");
        }

        const json& ps = r::Array(r::Field(doc, "", "paints"), "paints", 1, 64);
        for (size_t i = 0; i < ps.size(); ++i) try {
                paints.push_back(PaintAt(ps[i], r::Index("paints", i)));
            } catch (const Invalid& e) {
                report(e.field, e.problem);
                // Holds the place of the bad paint, so the paints after it keep their index.
                paints.emplace_back();
            }

        const json& cs = r::Field(doc, "", "cars");
        if (!cs.is_array()) throw Invalid{"cars", "must be a list"};
        if (cs.empty() || cs.size() > size_t(kMaxCars))
            report("cars", fmt::format("must hold 1 to {} cars, not {}", kMaxCars, cs.size()));
        // The slots are made before any car is read: 12 entries give 10 slots and the last two are
        // ignored, while an empty list gives one slot to be filled later.
        cars.resize(std::clamp(cs.size(), size_t(1), size_t(kMaxCars)));
        names.resize(cars.size());
        // The first bound covers the empty list with its one slot, the second the entries beyond
        // the limit.
        for (size_t i = 0; i < cs.size() && i < cars.size(); ++i) {
            const std::string p = r::Index("cars", i);
            // Taken before Car() can throw, so that a broken car still appears under its own name.
            if (auto n = cs[i].find("name"); cs[i].is_object() && n != cs[i].end() && n->is_string())
                names[i] = n->get<std::string>();
            try {
                cars[i] = Car(cs[i], p, colours);
            } catch (const Invalid& e) {
                report(e.field, e.problem);
            }
        }
    } catch (const Invalid& e) {
        report(e.field, e.problem);
    }

    // Fill the gaps from the first good entry of each list.
    const CarModel* firstCar = nullptr;
    // The pointer stays valid through the filling below, since cars is resized again only when it
    // is empty and there is no first car to point to.
    for (auto& c : cars)
        if (c && !firstCar) firstCar = &*c;
    const CarModel plain = PlainCar();
    if (cars.empty()) cars.resize(1), names.resize(1);  // no car list at all
    for (size_t i = 0; i < cars.size(); ++i) {
        if (cars[i]) {
            out.cars.push_back(*cars[i]);
            continue;
        }
        // The copy brings everything along, price and handling included; only the name and the
        // light bar are changed. A broken third entry without a name becomes "Car 3".
        CarModel c = firstCar ? *firstCar : plain;
        c.name = names[i].empty() ? fmt::format("Car {}", i + 1) : names[i];
        c.lightBar.reset();
        out.cars.push_back(std::move(c));
    }
    const Paint* firstPaint = nullptr;
    for (auto& p : paints)
        if (p && !firstPaint) firstPaint = &*p;
    // A bad paint takes the name, colour and price of the first good one, or plain white at 1000
    // when none could be read.
    for (auto& p : paints) out.paints.push_back(p ? *p : firstPaint ? *firstPaint : Paint{"white", engine::Color::White(), 1000});
    if (out.paints.empty()) out.paints.push_back({"white", engine::Color::White(), 1000});
    return out;
}

namespace {
std::optional<Catalogue>& Cache() {
    static std::optional<Catalogue> c;
    return c;
}
}  // namespace

// The reference points into the cache, so it must not be used after ClearCarCache().
const Catalogue& Cars() {
    std::optional<Catalogue>& c = Cache();
    if (c) return *c;
    std::string error;
    std::vector<std::string> errors;
    const std::string relative = std::string("cars/") + kFile;
    // If the file cannot be read the parser still runs, to supply the plain car and paint. It gets
    // no error list then, so that the log shows the read error alone.
    if (std::optional<std::string> text = files::ReadContentFile(relative, &error))
        c = ParseCatalogue(*text, kFile, &errors);
    else
        c = ParseCatalogue("", kFile, nullptr), errors.push_back(error);
    for (const std::string& e : errors) engine::LogError("car catalogue: {}", e);
    // The counter outlives ClearCarCache(), so each new read gets a higher version: 1, 2, 3.
    static int reads = 0;
    c->version = ++reads;
    return *c;
}

void ClearCarCache() { Cache().reset(); }

}  // namespace content::cars
