#pragma once
// Screens' layouts as data: content/layouts/<screen>.json, read when the scene is built, and the
// palette every screen's colours come from, content/layouts/palette.json.
//
// palette.json: { "<colour name>": [r, g, b, a], ... }   (0..1; a may be left out and is 1)
//
// <screen>.json: { "elements": [ element, ... ] }, built in order. An element:
//   "kind"        group | panel | label | icon | image | button | toggle | popup | list (required)
//   "name"        the object's name, unique in the file (required)
//   "parent"      an element earlier in the file (a popup's children go into its window);
//                 left out: the object the screen is built on
//   "position"    [x, y] from the parent's centre on the 1280x720 reference screen; default [0, 0]
//   "size"        [w, h] reference units; default [0, 0]
//   "pin"         the parent's edge or corner it follows on other window shapes: centre (default),
//                 top, bottom, left, right, top_left, top_right, bottom_left, bottom_right
//   "stretch"     true: spans the whole parent (position and size unused)
//   "rotation"    degrees anticlockwise about the pivot, -360 to 360; default 0
//   "pivot"       [x, y] from 0 to 1: the point of its own rectangle it turns about and is placed
//                 by; default [0.5, 0.5]
//   "picture"     sprite name; default the kind's own (panel RoundedPanel, button Button, icon White)
//   "text"        a label's text or a button's label
//   "font_size", "bold", "align" (left | centre | right)
//   "wrap"        false: a label's (a button label's) text stays on one line; default true
//   "color"       palette name or [r, g, b, a]: a label's text, otherwise the tint
//   "text_color"  a button's label; "label_offset" [x, y] moves it off centre
//   "click_sound" true: the button plays the click sound
//   "backdrop", "grow_from"  a popup's backdrop alpha and the scale its window grows from
//   "focus"       list of: default (keyboard focus starts here), back (Escape presses it),
//                 skip (never focused by the arrow keys)
//   "calls"       "Class.Method": the button calls that method, one the class publishes by name
//                 (WW_METHODS), on the component of that class the screen's code hands in
//   "active"      false: hidden once the screen is set up
//   "template"    true: not built; the code makes copies of it (rows, cells, one per car)
//   lists only:   "first", "step" ([x, y]), "columns", or "cells" ([[x, y], ...]); "cell" = size
// An element named like the object the screen is built on is built on that object (templates).
//
// Problems are logged as "<file>: <element>: <field>: <problem>" and fall back safely: a field
// with a bad value takes its default, an element without a usable kind, name or parent is left
// out, and a missing or unreadable file gives an empty screen. What the code asks for and the file
// lacks comes back as a hidden stand-in, so the screen shows what it can.
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/kit.h"

namespace content::layouts {

// Where the files are read from: the directory set here ("" clears it), else the content folder's
// layouts/ (content/files/content_files.h).
void SetLayoutDirectory(std::string dir);
std::string LayoutDirectory();

struct ElementDef {
    std::string kind, name, parent, calls;
    engine::kit::Place place;
    engine::kit::Style style;
    engine::kit::List list;
    bool focusDefault = false, focusBack = false, focusSkip = false;
    bool active = true;
    bool isTemplate = false;
};

// One file's elements; problems go to `errors` (each already prefixed with the file's name).
std::vector<ElementDef> ParseLayout(std::string_view text, const std::string& file, std::vector<std::string>* errors);
engine::kit::Palette ParsePalette(std::string_view text, std::vector<std::string>* errors);
// Reads palette.json and hands it to the kit (logged problems, white for what it lacks).
void LoadPalette();

class Layout;
// Code run when the build reaches an element of the file: right after the element is built (to
// add components before its children), or, for a template, where it sits (so the copies made
// there keep the file's order). Run at the end when the file lacks the element.
using Hooks = std::vector<std::pair<std::string, std::function<void(Layout&)>>>;

// A screen built from its file.
class Layout {
public:
    const std::string& file() const { return file_; }
    const std::vector<std::string>& errors() const { return errors_; }
    bool Has(std::string_view name) const;

    // The element's object (a popup's root); a hidden stand-in when the file lacks it.
    engine::GameObject* Object(std::string_view name);
    // Where an element's children go (a popup's window, else the element itself).
    engine::GameObject* Holder(std::string_view name);
    template <class T>
    T* Get(std::string_view name) {
        engine::GameObject* obj = Object(name);
        if (T* c = obj->GetComponent<T>()) return c;
        if (!standIns_.contains(obj)) obj = StandIn(name, "is not a " + std::string(Kind<T>()));
        return obj->template AddComponent<T>();
    }
    // A list's cells, or a template's look (default when missing).
    const engine::kit::List& List(std::string_view name);
    const ElementDef& Def(std::string_view name);
    // Builds a copy of a template under `parent`, moved by `offset`, with `text` when given.
    engine::GameObject* Copy(std::string_view templateName, engine::GameObject* parent, const std::string& name,
                             engine::Vec2 offset = {0, 0}, const std::string& text = {});
    // Once the code has added its components: wires every button's "calls" to the component of
    // that class among `targets`, and hides the elements built hidden (after their components
    // woke, as when the code hid them itself).
    void Finish(std::span<engine::Component* const> targets);

private:
    friend Layout BuildLayout(const std::string& screen, engine::GameObject* root, const Hooks& hooks);
    template <class T>
    static const char* Kind() {
        if constexpr (std::is_same_v<T, engine::Button>) return "button";
        else if constexpr (std::is_same_v<T, engine::Text>) return "label";
        else return "picture";
    }
    engine::GameObject* StandIn(std::string_view name, const std::string& problem);
    // The element's object and where its children go.
    std::pair<engine::GameObject*, engine::GameObject*> Build(const ElementDef& def, engine::GameObject* parent,
                                                              const std::string& name, engine::Vec2 offset);
    void Report(const std::string& element, const std::string& field, const std::string& problem);

    std::string file_;
    engine::GameObject* root_ = nullptr;
    std::vector<ElementDef> defs_;
    std::deque<ElementDef> missingDefs_;  // what the code asked for and the file lacks
    std::unordered_map<std::string, engine::GameObject*> objects_, holders_;
    std::unordered_set<engine::GameObject*> standIns_;
    std::vector<std::string> errors_;
};

// Reads <directory>/<screen>.json and builds its elements on `root`.
Layout BuildLayout(const std::string& screen, engine::GameObject* root, const Hooks& hooks = {});

}  // namespace content::layouts
