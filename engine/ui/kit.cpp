/*
 * Builds interface elements by hanging components on objects and filling them from a place and a
 * style. Apart from AddCanvas, the Add functions create a named child and hand it to the matching
 * Make function, so both ways of building share one body. The Make functions for single elements
 * go through Placed, which guarantees a RectTransform before anything sizes, stretches or pins it.
 * The current palette and the click sound are process-wide state, replaced whole through their
 * setters. A popup is put together from the same parts: a stretched backdrop, a panel on top of it
 * and a scale tween that restarts on each show.
 */
#include "engine/ui/kit.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/navigation.h"

namespace engine::kit {
namespace {

// Built on the first call, so it is ready even for code that runs during static initialisation.
// Callers get a reference, which lets UsePalette assign into the same object.
Palette& ActivePalette() {
    static Palette palette;
    return palette;
}

std::function<void()>& ClickSound() {
    static std::function<void()> play;
    return play;
}

// Reuses the object's RectTransform if it has one, so a Make function can be run on an object that
// was set up before. A stretched place returns early: its size, position and pin are not looked
// at, though pivot and rotation still apply.
GameObject* Placed(GameObject* obj, const Place& place) {
    auto* rt = obj->GetComponent<RectTransform>();
    if (!rt) rt = obj->AddComponent<RectTransform>();
    rt->pivot = place.pivot;
    if (place.rotation != 0) obj->transform.SetLocalRotation(EulerToQuat({0, 0, place.rotation}));
    if (place.stretch) {
        Stretch(obj);
        return obj;
    }
    rt->sizeDelta = place.size;
    rt->SetAnchoredPosition(place.position);
    // Comes after the position is written, because Pin shifts the position it finds to make up for
    // the moved anchors. With a centre pin the anchors are left as they are.
    if (place.pin != anchor::kCentre) Pin(obj, place.pin);
    return obj;
}

Image* Picture(GameObject* obj, const Place& place, const Style& style, const char* fallback) {
    auto* img = Placed(obj, place)->AddComponent<Image>();
    img->sprite = Sprite(style.picture.empty() ? std::string(fallback) : style.picture);
    img->color = style.color;
    return img;
}

}  // namespace

void Palette::Set(std::string name, Color color) { colours_[std::move(name)] = color; }

std::optional<Color> Palette::Find(std::string_view name) const {
    auto it = colours_.find(std::string(name));
    if (it == colours_.end()) return std::nullopt;
    return it->second;
}

Color Palette::operator[](std::string_view name) const {
    if (auto c = Find(name)) return *c;
    // Shared by all palettes, so a name is reported once in the life of the process, even if
    // UsePalette brings in another palette that lacks it too. insert tells whether the name was
    // new, and only then is the warning logged.
    static std::set<std::string, std::less<>> reported;
    if (reported.insert(std::string(name)).second) LogWarning("palette has no colour named {}; white used", name);
    return Color::White();
}

std::vector<std::string> Palette::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, colour] : colours_) names.push_back(name);
    // The hash map gives no fixed order; sorting makes the list the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

void UsePalette(Palette palette) { ActivePalette() = std::move(palette); }
// The reference is to the one shared palette, so a caller that keeps it sees the colours of a
// later UsePalette.
const Palette& CurrentPalette() { return ActivePalette(); }
Color Colour(std::string_view name) { return ActivePalette()[name]; }

void SetClickSound(std::function<void()> play) { ClickSound() = std::move(play); }

GameObject* AddCanvas(const std::string& name, int sortingOrder) {
    auto* obj = CreateObject(name);
    obj->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    obj->AddComponent<RectTransform>();
    return obj;
}

GameObject* MakeGroup(GameObject* obj, const Place& place) { return Placed(obj, place); }

Image* MakePanel(GameObject* obj, const Place& place, const Style& style) {
    return Picture(obj, place, style, "RoundedPanel");
}

Text* MakeLabel(GameObject* obj, const Place& place, const Style& style) {
    auto* t = Placed(obj, place)->AddComponent<Text>();
    t->text = style.text;
    t->fontSize = style.fontSize;
    t->alignment = style.align;
    t->wrap = style.wrap;
    t->color = style.color;
    if (style.bold) t->fontStyle = FontStyle::Bold;
    return t;
}

Image* MakeIcon(GameObject* obj, const Place& place, const Style& style) {
    Image* img = Picture(obj, place, style, "White");
    img->raycastTarget = false;
    return img;
}

Image* MakeImage(GameObject* obj, const Place& place, const Style& style) { return Picture(obj, place, style, "White"); }

Button* MakeButton(GameObject* obj, const Place& place, const Style& style) {
    Image* bg = Picture(obj, place, style, "Button");
    auto* button = obj->AddComponent<Button>();
    if (!style.text.empty()) {
        // The label spans the button's own rectangle, whatever the button's size becomes.
        Style label = style;
        // MakeLabel draws text in the style's color, which on a button already tints the
        // background, so the copy swaps in textColor.
        label.color = style.textColor;
        label.align = TextAnchor::MiddleCenter;
        const Vec2 size = bg->rectTransform()->sizeDelta;
        AddLabel(obj, "Label", Place{.position = style.labelOffset, .size = place.stretch ? Vec2{0, 0} : size}, label);
    }
    if (style.clickSound) {
        // Looks the sound up at the press and captures nothing, so buttons built before
        // SetClickSound still play it and a replaced sound takes effect at once. The test matters
        // because calling an empty std::function throws.
        button->onClick.AddListener([] {
            if (ClickSound()) ClickSound()();
        });
    }
    return button;
}

Button* MakeToggle(GameObject* obj, const Place& place, const Style& style) {
    Style picture = style;
    // Without text MakeButton adds no label child, which leaves the toggle as a bare picture.
    picture.text.clear();
    Button* button = MakeButton(obj, place, picture);
    button->transition = ButtonTransition::None;
    return button;
}

GameObject* AddGroup(GameObject* parent, const std::string& name, const Place& place) {
    return MakeGroup(CreateObject(name, parent), place);
}
Image* AddPanel(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakePanel(CreateObject(name, parent), place, style);
}
Text* AddLabel(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakeLabel(CreateObject(name, parent), place, style);
}
Image* AddIcon(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakeIcon(CreateObject(name, parent), place, style);
}
Image* AddImage(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakeImage(CreateObject(name, parent), place, style);
}
Button* AddButton(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakeButton(CreateObject(name, parent), place, style);
}
Button* AddToggle(GameObject* parent, const std::string& name, const Place& place, const Style& style) {
    return MakeToggle(CreateObject(name, parent), place, style);
}

Popup MakePopup(GameObject* root, const Place& window, const Style& style) {
    // Stretch uses the RectTransform without checking for one, so it has to be there first.
    if (!root->GetComponent<RectTransform>()) root->AddComponent<RectTransform>();
    Stretch(root);
    auto* dim = root->AddComponent<Image>();
    dim->sprite = Sprite("White");
    dim->color = {0, 0, 0, style.backdrop};
    Popup p;
    p.root = root;
    // Created as a child of the root, the window is drawn after the backdrop and is hit before it.
    // A root named Shop gives ShopWindow.
    p.window = &AddPanel(root, root->name + "Window", window, style)->gameObject();
    GrowIn(p.window, style.growFrom);
    return p;
}

Popup AddPopup(GameObject* parent, const std::string& name, const Place& window, const Style& style) {
    return MakePopup(CreateObject(name, parent), window, style);
}

Place List::At(int i) const {
    // Listed centres take precedence over first, step and columns. An index outside the list lands
    // on its nearest end: with three cells, 5 gives the last and -1 the first.
    if (!cells.empty()) return Place{.position = cells[size_t(std::clamp(i, 0, int(cells.size()) - 1))], .size = cell, .pin = pin};
    // Keeps the divisor below at least 1 when columns is zero or negative.
    const int cols = std::max(1, columns);
    // With first {-100, 50}, step {100, -80} and 3 columns, cell 4 is column 1 of row 1 and sits
    // at {0, -30}.
    return Place{.position = first + step * Vec2(float(i % cols), float(i / cols)), .size = cell, .pin = pin};
}

GameObject* Pin(GameObject* obj, Vec2 at) {
    auto* rt = obj->GetComponent<RectTransform>();
    if (!rt || rt->anchorMin != rt->anchorMax) return obj;
    // Moves the position by the distance between the old and new anchor, so it must read anchorMin
    // before the next line overwrites it. From the centre to the top right, {600, 320} becomes
    // {600 - 640, 320 - 360} = {-40, -40}. The sum takes the parent to be the size of the
    // reference screen. Pinning to the same point again adds zero.
    rt->SetAnchoredPosition(rt->anchoredPosition() + (rt->anchorMin - at) * kReferenceScreen);
    rt->anchorMin = rt->anchorMax = at;
    return obj;
}

void Stretch(GameObject* obj) {
    auto* rt = obj->GetComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // The size is added to the span between the anchors, so zero means exactly the parent's size.
    // A zero position then fits for any pivot, as it is measured from the pivot's own place in
    // that span.
    rt->sizeDelta = {0, 0};
    rt->SetAnchoredPosition({0, 0});
}

void GrowIn(GameObject* window, float from) {
    auto* grow = window->AddComponent<TweenScale>();
    grow->from = {from, from, 1};
    grow->to = {1, 1, 1};
    grow->duration = 0.25f;
    grow->ease = Ease::OutBack;
    // The window still opens while game time is slowed or stopped.
    grow->ignoreTimeScale = true;
    // Applied at once, so the window does not show at full size before the tween's first step.
    window->transform.SetLocalScale(grow->from);
    // Added after the tween, which its OnEnable looks up on the same object.
    window->AddComponent<ReplayGrowIn>();
}

void ReplayGrowIn::OnEnable() {
    if (auto* grow = GetComponent<TweenScale>()) {
        // Rewound before it is switched on, so it runs from the small scale and not from where it
        // last ended.
        grow->ResetToBeginning();
        grow->SetEnabled(true);
    }
}

void MarkBack(Button* button) { button->gameObject().AddComponent<NavigationBack>(); }
void MarkDefault(Button* button) { button->gameObject().AddComponent<NavigationDefault>(); }
void MarkNoFocus(GameObject* obj, bool ownsSpace) { obj->AddComponent<NavigationSkip>()->ownsSpace = ownsSpace; }

}  // namespace engine::kit
