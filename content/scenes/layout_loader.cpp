#include "content/scenes/layout_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "content/files/content_files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace content::layouts {
namespace {

using engine::GameObject;
using engine::Vec2;
using nlohmann::json;
namespace kit = engine::kit;

std::optional<std::string> ReadFile(const std::string& name, std::vector<std::string>* errors) {
    const std::string file = LayoutDirectory() + "/" + name;
    auto text = files::ReadFile(file, nullptr);
    if (!text) errors->push_back(name + ": cannot be read from " + file);
    return text;
}

// Reads one element's fields, noting each bad one and keeping its default.
class Reader {
public:
    // Keeps a reference to the element, not a copy, so a Reader must not outlive the parsed
    // document it reads from.
    Reader(const json& obj, std::string prefix, std::vector<std::string>* errors)
        : obj_(obj), prefix_(std::move(prefix)), errors_(errors) {}

    void Bad(const std::string& field, const std::string& problem) const {
        errors_->push_back(prefix_ + field + ": " + problem);
    }
    // Null means the key is absent, which the readers below accept silently. A key written as JSON
    // null still gives a pointer, so it is reported as the wrong type.
    const json* Get(const char* key) const {
        auto it = obj_.find(key);
        return it == obj_.end() ? nullptr : &*it;
    }
    void Text(const char* key, std::string& out) const {
        if (const json* v = Get(key)) {
            if (v->is_string()) out = v->get<std::string>();
            else Bad(key, "must be text");
        }
    }
    void Flag(const char* key, bool& out) const {
        if (const json* v = Get(key)) {
            if (v->is_boolean()) out = v->get<bool>();
            else Bad(key, "must be true or false");
        }
    }
    // Both bounds are allowed. With the range -360 to 360, a rotation of 400 is reported and the
    // default stays; it is not clamped to 360.
    void Number(const char* key, float& out, float lo, float hi) const {
        if (const json* v = Get(key)) {
            if (v->is_number() && v->get<float>() >= lo && v->get<float>() <= hi) out = v->get<float>();
            else Bad(key, fmt::format("must be a number from {} to {}", lo, hi));
        }
    }
    void Whole(const char* key, int& out, int lo, int hi) const {
        if (const json* v = Get(key)) {
            // A value written 12.0 is refused, since JSON holds it as a float. The range is tested
            // as long long before narrowing: 4294967308 would become 12 as a 32-bit int and pass
            // for a font size.
            if (v->is_number_integer() && v->get<long long>() >= lo && v->get<long long>() <= hi) out = v->get<int>();
            else Bad(key, fmt::format("must be a whole number from {} to {}", lo, hi));
        }
    }
    static bool IsPoint(const json& v) {
        return v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
    }
    void Point(const char* key, Vec2& out) const {
        if (const json* v = Get(key)) {
            if (IsPoint(*v)) out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
            else Bad(key, "must be [x, y]");
        }
    }
    // Appends to the list and stops at the first bad entry, keeping the points before it:
    // [[0,0],[10,"x"],[20,0]] leaves just the point 0,0 and one error.
    void Points(const char* key, std::vector<Vec2>& out) const {
        const json* v = Get(key);
        if (!v) return;
        if (!v->is_array()) return Bad(key, "must be a list of [x, y]");
        for (const json& p : *v) {
            if (!IsPoint(p)) return Bad(key, "must be a list of [x, y]");
            out.push_back({p[0].get<float>(), p[1].get<float>()});
        }
    }
    // A name is looked up in the palette in use at this moment and only the resulting colour is
    // stored. That is why a kept parse is valid only for the palette it was made with.
    void Colour(const char* key, engine::Color& out) const {
        const json* v = Get(key);
        if (!v) return;
        if (v->is_string()) {
            if (auto c = kit::CurrentPalette().Find(v->get<std::string>())) out = *c;
            else Bad(key, "the palette has no colour named " + v->get<std::string>());
        } else if (auto c = Rgba(*v)) {
            out = *c;
        } else {
            Bad(key, "must be a palette name or [r, g, b, a] from 0 to 1");
        }
    }
    // Three numbers give an opaque colour: [1, 0.5, 0] becomes 1, 0.5, 0 with alpha 1. Static so
    // that ParsePalette can use it without a Reader.
    static std::optional<engine::Color> Rgba(const json& v) {
        // The type test has to come first, because get<float> throws on a value that is not a
        // number, such as text.
        auto channel = [](const json& c) { return c.is_number() && c.get<float>() >= 0 && c.get<float>() <= 1; };
        if (!v.is_array() || (v.size() != 3 && v.size() != 4) || !std::all_of(v.begin(), v.end(), channel))
            return std::nullopt;
        return engine::Color{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1};
    }
    // Taking the table by reference lets the compiler work out its length, so a new entry in kPins
    // or kAligns is accepted and named in the error text with no other change.
    template <class T, size_t N>
    void Choice(const char* key, T& out, const std::pair<const char*, T> (&choices)[N]) const {
        const json* v = Get(key);
        if (!v) return;
        // A value of another type and an unknown word both fall through to the error below, which
        // lists the accepted names.
        if (v->is_string())
            for (const auto& [name, value] : choices)
                if (*v == name) {
                    out = value;
                    return;
                }
        std::string names;
        for (const auto& [name, value] : choices) names += (names.empty() ? "" : ", ") + std::string(name);
        Bad(key, "must be one of " + names);
    }

private:
    const json& obj_;
    std::string prefix_;
    std::vector<std::string>* errors_;
};

// A kind added here also needs its own branch in Layout::Build, whose last branch turns whatever
// it has not matched into a button.
constexpr const char* kKinds[] = {"group", "panel", "label", "icon", "image", "button", "toggle", "popup", "list"};
// Keep this in step with the fields ParseElement reads. One that is read but not listed would take
// effect and still be reported as unknown.
constexpr const char* kFields[] = {"kind",       "name",       "parent",      "position",    "size",     "pin",
                                   "stretch",    "picture",    "text",        "font_size",   "bold",     "align",
                                   "color",      "text_color", "label_offset", "click_sound", "backdrop", "grow_from",
                                   "focus",      "calls",      "active",      "template",    "first",    "step",
                                   "columns",    "cells",      "cell",        "wrap",        "rotation", "pivot"};
const std::pair<const char*, Vec2> kPins[] = {
    {"centre", kit::anchor::kCentre},         {"top", kit::anchor::kTop},
    {"bottom", kit::anchor::kBottom},         {"left", kit::anchor::kLeft},
    {"right", kit::anchor::kRight},           {"top_left", kit::anchor::kTopLeft},
    {"top_right", kit::anchor::kTopRight},    {"bottom_left", kit::anchor::kBottomLeft},
    {"bottom_right", kit::anchor::kBottomRight}};
const std::pair<const char*, engine::TextAnchor> kAligns[] = {{"left", engine::TextAnchor::MiddleLeft},
                                                              {"centre", engine::TextAnchor::MiddleCenter},
                                                              {"right", engine::TextAnchor::MiddleRight}};

bool Known(const char* const* list, size_t n, std::string_view key) {
    for (size_t i = 0; i < n; ++i)
        if (key == list[i]) return true;
    return false;
}

// Gives nothing only when the element is not an object, has no usable name or has no known kind.
// Other problems are reported and the element is kept, with the bad field left at or put back to a
// usable value.
std::optional<ElementDef> ParseElement(const json& e, size_t index, const std::string& file,
                                       std::vector<std::string>* errors) {
    // Counted from 1 for the reader of the log. The position identifies the element until its name
    // is known; after that the Reader's prefix uses the name.
    const std::string where = fmt::format("{}: element {}: ", file, index + 1);
    if (!e.is_object()) {
        errors->push_back(where + "must be an object");
        return std::nullopt;
    }
    ElementDef d;
    auto name = e.find("name");
    if (name == e.end() || !name->is_string() || name->get<std::string>().empty()) {
        errors->push_back(where + "name: is missing");
        return std::nullopt;
    }
    d.name = name->get<std::string>();
    const Reader r(e, file + ": " + d.name + ": ", errors);
    r.Text("kind", d.kind);
    // Since an empty kind is turned away here, no parsed element has one. Layout::Copy relies on
    // this to recognise the defaults that Def returns for a missing name.
    if (!Known(kKinds, std::size(kKinds), d.kind)) {
        r.Bad("kind", d.kind.empty() ? "is missing" : "is not a kind of element: " + d.kind);
        return std::nullopt;
    }
    for (auto it = e.begin(); it != e.end(); ++it)
        if (!Known(kFields, std::size(kFields), it.key())) r.Bad(it.key(), "is not a known field");
    r.Text("parent", d.parent);
    r.Point("position", d.place.position);
    r.Point("size", d.place.size);
    r.Choice("pin", d.place.pin, kPins);
    r.Flag("stretch", d.place.stretch);
    r.Number("rotation", d.place.rotation, -360, 360);
    r.Point("pivot", d.place.pivot);
    // Point checks only the shape of the value, so the range is checked afterwards and a pivot
    // such as [0.5, 2] goes back to the default as a whole.
    if (d.place.pivot.x < 0 || d.place.pivot.x > 1 || d.place.pivot.y < 0 || d.place.pivot.y > 1) {
        r.Bad("pivot", "must be [x, y] from 0 to 1");
        d.place.pivot = kit::Place{}.pivot;
    }
    r.Text("picture", d.style.picture);
    r.Text("text", d.style.text);
    r.Whole("font_size", d.style.fontSize, 4, 200);
    r.Flag("bold", d.style.bold);
    r.Choice("align", d.style.align, kAligns);
    r.Flag("wrap", d.style.wrap);
    // Only an explicit "wrap": false on another kind is an error; true is let through everywhere
    // because it changes nothing there.
    if (!d.style.wrap && d.kind != "label" && d.kind != "button") {
        r.Bad("wrap", "only labels and buttons have lines to wrap");
        d.style.wrap = true;
    }
    r.Colour("color", d.style.color);
    r.Colour("text_color", d.style.textColor);
    r.Point("label_offset", d.style.labelOffset);
    r.Flag("click_sound", d.style.clickSound);
    r.Number("backdrop", d.style.backdrop, 0, 1);
    r.Number("grow_from", d.style.growFrom, 0, 1);
    r.Flag("active", d.active);
    r.Flag("template", d.isTemplate);
    r.Text("calls", d.calls);
    // Finish looks for a Button on each element that still has "calls", so the field is emptied
    // for kinds that are not built as one.
    if (!d.calls.empty() && d.kind != "button" && d.kind != "toggle") {
        r.Bad("calls", "only buttons and toggles call methods");
        d.calls.clear();
    }
    // Finish splits at the first dot without checking for it, so text without one must not get
    // past this point.
    if (!d.calls.empty() && d.calls.find('.') == std::string::npos) {
        r.Bad("calls", "must be Class.Method");
        d.calls.clear();
    }
    // The words can be combined, as in ["default", "skip"]. Each unknown entry is reported by
    // itself and the others still count.
    if (const json* focus = r.Get("focus")) {
        if (!focus->is_array()) r.Bad("focus", "must be a list of default, back, skip");
        else
            for (const json& f : *focus) {
                if (f == "default") d.focusDefault = true;
                else if (f == "back") d.focusBack = true;
                else if (f == "skip") d.focusSkip = true;
                else r.Bad("focus", "must be a list of default, back, skip");
            }
    }
    r.Point("first", d.list.first);
    r.Point("step", d.list.step);
    r.Whole("columns", d.list.columns, 1, 100);
    r.Points("cells", d.list.cells);
    r.Point("cell", d.list.cell);
    // A list has no pin field of its own for its cells; they take the element's pin, so this has
    // to follow the reading of "pin".
    d.list.pin = d.place.pin;
    return d;
}

}  // namespace

// The folder is asked for again at each read, so a change applies from the next file loaded.
void SetLayoutDirectory(std::string dir) { files::SetFolder("layouts", std::move(dir)); }
std::string LayoutDirectory() { return files::FolderPath("layouts"); }

std::vector<ElementDef> ParseLayout(std::string_view text, const std::string& file, std::vector<std::string>* errors) {
    std::vector<ElementDef> out;
    // With exceptions turned off, broken JSON comes back as a discarded value, which is tested
    // before anything else touches the document.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        errors->push_back(file + ": is not valid JSON");
        return out;
    }
    // The order matters: indexing a const document with a key it lacks is undefined, so contains
    // must come before doc["elements"].
    if (!doc.is_object() || !doc.contains("elements") || !doc["elements"].is_array()) {
        errors->push_back(file + ": elements: must be a list of elements");
        return out;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "elements") errors->push_back(file + ": " + it.key() + ": is not a known field");
    const json& elements = doc["elements"];
    for (size_t i = 0; i < elements.size(); ++i) {
        std::optional<ElementDef> d = ParseElement(elements[i], i, file, errors);
        if (!d) continue;
        bool taken = false;
        // Compared only with elements already accepted, so one that failed to parse does not use
        // up its name. Names must be unique because Layout finds objects by them.
        for (const ElementDef& o : out) taken = taken || o.name == d->name;
        if (taken) {
            errors->push_back(file + ": " + d->name + ": name: is used twice; the second is left out");
            continue;
        }
        out.push_back(std::move(*d));
    }
    return out;
}

// A bad entry is reported and left out while the others still load. Text that is not a JSON object
// gives a default palette.
kit::Palette ParsePalette(std::string_view text, std::vector<std::string>* errors) {
    kit::Palette palette;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        errors->push_back("palette.json: must be an object of colour names");
        return palette;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (auto c = Reader::Rgba(it.value())) palette.Set(it.key(), *c);
        else errors->push_back("palette.json: " + it.key() + ": must be [r, g, b, a] from 0 to 1");
    }
    return palette;
}

void LoadPalette() {
    std::vector<std::string> errors;
    kit::Palette palette;
    if (auto text = ReadFile("palette.json", &errors)) palette = ParsePalette(*text, &errors);
    for (const std::string& e : errors) engine::LogError("layout {}", e);
    // Runs even when the file could not be read, so the palette in use is replaced either way.
    // Colour names it lacks are then reported when a layout is parsed.
    kit::UsePalette(std::move(palette));
}

bool Layout::Has(std::string_view name) const { return objects_.contains(std::string(name)); }

// Logs the line and also keeps it in errors_. An empty field is left out, giving "file: element:
// problem".
void Layout::Report(const std::string& element, const std::string& field, const std::string& problem) {
    std::string line = file_ + ": " + element + ": " + (field.empty() ? "" : field + ": ") + problem;
    engine::LogError("layout {}", line);
    errors_.push_back(std::move(line));
}

// Placed directly under the root and hidden, so callers can go on using the pointer without
// anything showing on screen.
GameObject* Layout::StandIn(std::string_view name, const std::string& problem) {
    Report(std::string(name), "", problem + "; a hidden stand-in takes its place");
    GameObject* obj = engine::CreateObject(std::string(name), root_);
    obj->AddComponent<engine::RectTransform>();
    obj->SetActive(false);
    standIns_.insert(obj);
    return obj;
}

GameObject* Layout::Object(std::string_view name) {
    auto it = objects_.find(std::string(name));
    if (it != objects_.end()) return it->second;
    GameObject* obj = StandIn(name, "is missing");
    // Stored under the missing name in both maps, so later requests return the same object and the
    // problem is reported once.
    objects_[std::string(name)] = holders_[std::string(name)] = obj;
    return obj;
}

GameObject* Layout::Holder(std::string_view name) {
    Object(name);
    return holders_.at(std::string(name));
}

const ElementDef& Layout::Def(std::string_view name) {
    for (const ElementDef& d : defs_)
        if (d.name == name) return d;
    Report(std::string(name), "", "is missing; defaults used");
    // Kept apart from defs_ because adding there could move its elements while BuildLayout holds a
    // reference to one and a hook is running.
    return missingDefs_.emplace_back(ElementDef{.name = std::string(name), .isTemplate = true});
}

const kit::List& Layout::List(std::string_view name) { return Def(name).list; }

// Builds one more object from an element's definition, shifted by offset from the position in the
// file. Empty text keeps the template's own. The copy is not entered in objects_, so Object and
// Finish do not know it and the caller must keep the pointer and connect any click itself.
GameObject* Layout::Copy(std::string_view templateName, GameObject* parent, const std::string& name, Vec2 offset,
                         const std::string& text) {
    // Taken by value so that the new text changes this copy alone and not the template.
    ElementDef def = Def(templateName);
    if (def.kind.empty()) return StandIn(name, "has no template to copy");
    if (!text.empty()) def.style.text = text;
    return Build(def, parent, name, offset).first;
}

// Returns the object and the one its children belong under. They differ only for a popup, where
// children go into its window.
std::pair<GameObject*, GameObject*> Layout::Build(const ElementDef& d, GameObject* parent, const std::string& name,
                                                   Vec2 offset) {
    kit::Place place = d.place;
    place.position += offset;
    // Named like the object the screen is built on: built on that object (a template's root).
    GameObject* obj = parent == root_ && parent->name == name ? parent : engine::CreateObject(name, parent);
    GameObject* holder = obj;
    if (d.kind == "popup") {
        // Only position and size are passed on, so pin, stretch, rotation and pivot from the file
        // have no effect on a popup.
        holder = kit::MakePopup(obj, {.position = place.position, .size = place.size}, d.style).window;
    } else if (d.kind == "group" || d.kind == "list") {
        kit::MakeGroup(obj, place);
    } else if (d.kind == "panel") {
        kit::MakePanel(obj, place, d.style);
    } else if (d.kind == "label") {
        kit::MakeLabel(obj, place, d.style);
    } else if (d.kind == "icon") {
        kit::MakeIcon(obj, place, d.style);
    } else if (d.kind == "image") {
        kit::MakeImage(obj, place, d.style);
    } else {
        engine::Button* b = d.kind == "toggle" ? kit::MakeToggle(obj, place, d.style) : kit::MakeButton(obj, place, d.style);
        // Default and back apply to buttons and toggles alone, while skip, below, is applied to
        // whatever kind was built.
        if (d.focusDefault) kit::MarkDefault(b);
        if (d.focusBack) kit::MarkBack(b);
    }
    if (d.focusSkip) kit::MarkNoFocus(obj);
    return {obj, holder};
}

// Call this after BuildLayout, when the objects exist. The targets are the components whose
// methods the file may name in "calls".
void Layout::Finish(std::span<engine::Component* const> targets) {
    // Children first, so each one hidden is told so while its parent still shows.
    for (auto d = defs_.rbegin(); d != defs_.rend(); ++d)
        if (!d->active && !d->isTemplate && objects_.contains(d->name)) objects_[d->name]->SetActive(false);
    for (const ElementDef& d : defs_) {
        if (d.calls.empty() || d.isTemplate || !objects_.contains(d.name)) continue;
        auto* button = objects_[d.name]->GetComponent<engine::Button>();
        // For "Shop.Buy" the class is "Shop", 4 characters, and the method starts at 4 + 1 = 5,
        // giving "Buy". Any further dot stays in the method name.
        const std::string cls = d.calls.substr(0, d.calls.find('.'));
        const std::string method = d.calls.substr(cls.size() + 1);
        engine::Component* target = nullptr;
        // Null targets are skipped. If two share the class name, the last one is called.
        for (engine::Component* t : targets)
            if (t && cls == t->TypeName()) target = t;
        if (!target) {
            Report(d.name, "calls", "this screen has no " + cls + " to call");
            continue;
        }
        const engine::MethodEntry* entry = nullptr;
        for (const engine::MethodEntry& m : target->Methods())
            if (method == m.name) entry = &m;
        if (!entry) {
            Report(d.name, "calls", cls + " has no method named " + method);
            continue;
        }
        // The listener can outlast the component it calls, so it holds a Ref and tests it at each
        // press instead of keeping the bare pointer.
        engine::Ref<engine::Component> ref(target);
        auto call = entry->call;
        button->onClick.AddListener([ref, call] {
            if (ref) call(*ref);
        });
    }
}

namespace {
// A file's last parse and what it was read from: its text and the palette its colour names meant.
struct Parsed {
    std::string text;
    kit::Palette palette;
    std::vector<ElementDef> defs;
    std::vector<std::string> problems;
};

// Equal name lists come first, so both Find calls below are certain to have a colour to return.
// Colours are compared byte by byte; a needless difference costs only another parse.
bool SamePalette(const kit::Palette& a, const kit::Palette& b) {
    const std::vector<std::string> names = a.Names();
    if (names != b.Names()) return false;
    for (const std::string& n : names) {
        const engine::Color x = *a.Find(n), y = *b.Find(n);
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

// Every visit to a scene builds its screens again, mostly from files that have not changed since
// the last visit: the parse is kept per file and reused while the text and the palette are the
// same, so an edited file still shows on the next visit, with its problems reported again.
const Parsed& ParseOnce(const std::string& file, std::string text) {
    static std::unordered_map<std::string, Parsed> kept;
    auto it = kept.find(file);
    if (it != kept.end() && it->second.text == text && SamePalette(it->second.palette, kit::CurrentPalette()))
        return it->second;
    Parsed p;
    p.defs = ParseLayout(text, file, &p.problems);
    // Moved only after ParseLayout has finished, since the parser works on a view of this text.
    p.text = std::move(text);
    p.palette = kit::CurrentPalette();
    return kept.insert_or_assign(file, std::move(p)).first->second;
}
}  // namespace

Layout BuildLayout(const std::string& screen, GameObject* root, const Hooks& hooks) {
    Layout layout;
    layout.file_ = screen + ".json";
    layout.root_ = root;
    std::vector<std::string> problems;
    if (auto text = ReadFile(layout.file_, &problems)) {
        const Parsed& parsed = ParseOnce(layout.file_, std::move(*text));
        // A copy, so this layout keeps its definitions even if the file is parsed again later.
        layout.defs_ = parsed.defs;
        problems.insert(problems.end(), parsed.problems.begin(), parsed.problems.end());
    }
    for (std::string& p : problems) {
        engine::LogError("layout {}", p);
        layout.errors_.push_back(std::move(p));
    }
    // One mark per hook, set before the call, so each runs once. Several hooks may share a name
    // and run in the order given.
    std::vector<bool> ran(hooks.size(), false);
    auto hook = [&](const std::string& name) {
        for (size_t i = 0; i < hooks.size(); ++i)
            if (!ran[i] && hooks[i].first == name) {
                ran[i] = true;
                hooks[i].second(layout);
            }
    };
    for (size_t i = 0; i < layout.defs_.size(); ++i) {
        const ElementDef& d = layout.defs_[i];
        if (d.isTemplate) {
            // A template builds nothing, but its hook still runs at its place in the file, which
            // is where copies of it can be made.
            hook(d.name);
            continue;
        }
        GameObject* parent = root;
        if (!d.parent.empty()) {
            // Only elements already built are found, so a parent must come before its children. If
            // one is left out, its children are left out too, each with its own report.
            auto it = layout.holders_.find(d.parent);
            if (it == layout.holders_.end()) {
                layout.Report(d.name, "parent", "no element " + d.parent + " before it; left out");
                continue;
            }
            parent = it->second;
        }
        const auto [obj, holder] = layout.Build(d, parent, d.name, {0, 0});
        layout.objects_[d.name] = obj;
        layout.holders_[d.name] = holder;
        hook(d.name);
    }
    for (const auto& h : hooks) hook(h.first);
    return layout;
}

}  // namespace content::layouts
