#pragma once
// The interface kit every screen is built with: panels, labels, icons, buttons, toggles, popups
// and lists, one argument order for all of them, `(parent, name, place, style)`, and one palette.
//
// Layout is written on the reference screen (1280x720 units, positions from the centre of a
// parent that spans the canvas). Canvases never get smaller than that in either direction and keep
// out of an ad banner's strip, so what sits near the middle stays on screen on every shape; what
// belongs to an edge or corner is pinned there.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace engine::kit {

inline constexpr Vec2 kReferenceScreen{1280, 720};
// Points of a parent, 0..1 on each axis.
namespace anchor {
inline constexpr Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
inline constexpr Vec2 kLeft{0, 0.5f}, kCentre{0.5f, 0.5f}, kRight{1, 0.5f};
inline constexpr Vec2 kBottomLeft{0, 0}, kBottom{0.5f, 0}, kBottomRight{1, 0};
}  // namespace anchor

// Where an element sits: `position` from its parent's centre on the reference screen, `size` in
// reference units, and the edge or corner of the parent it follows on other window shapes.
struct Place {
    Vec2 position{0, 0};
    Vec2 size{0, 0};
    Vec2 pin = anchor::kCentre;
    bool stretch = false;  // spans the whole parent; position and size are not used
    float rotation = 0;    // degrees anticlockwise, about the pivot
    Vec2 pivot{0.5f, 0.5f};  // the point of its own rectangle it turns about (0..1 on each axis)
};
inline Place Fill() { return Place{.stretch = true}; }

// Named colours. The designer's values come from a content file; code asks by name.
class Palette {
public:
    void Set(std::string name, Color color);
    std::optional<Color> Find(std::string_view name) const;
    // The named colour; an unknown name is logged once and gives white.
    Color operator[](std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::unordered_map<std::string, Color> colours_;
};
void UsePalette(Palette palette);
const Palette& CurrentPalette();
Color Colour(std::string_view name);

// One style for every kind of element; each builder reads the fields that apply to it.
struct Style {
    std::string text;                  // a label's text, a button's label (none when empty)
    std::string picture;               // sprite name; empty takes the kind's own
    Color color = Color::White();      // tint of a panel, icon, image or button; a label's text
    Color textColor = Color::White();  // a button's label
    int fontSize = 28;
    bool bold = false;
    TextAnchor align = TextAnchor::MiddleCenter;
    bool wrap = true;         // a label's (a button label's) lines wrap at its width; off keeps one line
    Vec2 labelOffset{0, 0};   // a button's label, moved off centre (to make room for an icon)
    bool clickSound = false;  // a button plays the click sound (SetClickSound) when pressed
    float backdrop = 0.55f;   // a popup's black backdrop, alpha
    float growFrom = 0.7f;    // a popup's window grows from this scale each time it shows
};

// What a clickSound button plays; the game hands in its sound player.
void SetClickSound(std::function<void()> play);

GameObject* AddCanvas(const std::string& name, int sortingOrder = 0);
// A bare rectangle that holds other elements.
GameObject* AddGroup(GameObject* parent, const std::string& name, const Place& place);
// A rounded panel ("RoundedPanel") that takes the taps on it.
Image* AddPanel(GameObject* parent, const std::string& name, const Place& place, const Style& style);
Text* AddLabel(GameObject* parent, const std::string& name, const Place& place, const Style& style);
// A picture ("White") that lets taps through to what lies under it.
Image* AddIcon(GameObject* parent, const std::string& name, const Place& place, const Style& style);
// A picture ("White") that takes the taps on it.
Image* AddImage(GameObject* parent, const std::string& name, const Place& place, const Style& style);
// A button ("Button") tinted `color`, with a centred child "Label" when `text` is set.
Button* AddButton(GameObject* parent, const std::string& name, const Place& place, const Style& style);
// A picture button without state tints: its controller swaps the on and off pictures.
Button* AddToggle(GameObject* parent, const std::string& name, const Place& place, const Style& style);

// The same builders on an object that exists already (the root of a template the game copies,
// which the engine makes): it gets the element's place and components, and keeps its name.
GameObject* MakeGroup(GameObject* obj, const Place& place);
Image* MakePanel(GameObject* obj, const Place& place, const Style& style);
Text* MakeLabel(GameObject* obj, const Place& place, const Style& style);
Image* MakeIcon(GameObject* obj, const Place& place, const Style& style);
Image* MakeImage(GameObject* obj, const Place& place, const Style& style);
Button* MakeButton(GameObject* obj, const Place& place, const Style& style);
Button* MakeToggle(GameObject* obj, const Place& place, const Style& style);

// A full-screen root whose black backdrop takes every tap meant for what lies behind it, and
// the popup's window (a panel at `window`, "<name>Window") that grows in each time it shows.
struct Popup {
    GameObject* root = nullptr;
    GameObject* window = nullptr;
};
Popup AddPopup(GameObject* parent, const std::string& name, const Place& window, const Style& style);
// The same on an object that exists already (a template the game copies).
Popup MakePopup(GameObject* root, const Place& window, const Style& style);

// Cells in a column, a row or a grid: cell i sits at first + step * (i % columns, i / columns),
// or at cells[i] when the centres are listed one by one.
struct List {
    Vec2 first{0, 0};
    Vec2 step{0, 0};
    int columns = 1;
    std::vector<Vec2> cells;
    Vec2 cell{0, 0};  // each cell's size
    Vec2 pin = anchor::kCentre;
    Place At(int i) const;
};

// Re-anchors `obj` to `at` of its parent, keeping its place on the reference screen, so it follows
// that edge or corner on other shapes. Stretched objects follow their parent already.
GameObject* Pin(GameObject* obj, Vec2 at);
template <class T>
T* Pin(T* component, Vec2 at) {
    Pin(&component->gameObject(), at);
    return component;
}
// Makes the object span its whole parent.
void Stretch(GameObject* obj);
// The window grows from `from` to full size in a quarter second, in real time, each time it shows.
void GrowIn(GameObject* window, float from = 0.7f);
// Restarts the grow-in tween on its object each time the object shows (a finished tween would
// otherwise stay switched off at full size).
class ReplayGrowIn final : public Component {
    WW_COMPONENT(ReplayGrowIn)
public:
    void OnEnable() override;
};

// Escape (a controller's Start, a phone's back) presses this button while a player can reach it.
void MarkBack(Button* button);
// The keyboard focus starts on this button when its screen shows.
void MarkDefault(Button* button);
// Buttons at or under `obj` are never focused by the arrow keys (driving keys). With `ownsSpace`
// Space works them (the handbrake) and does not press the focused button while they show.
void MarkNoFocus(GameObject* obj, bool ownsSpace = false);

}  // namespace engine::kit
