#pragma once
// Keyboard and controller navigation of the interface, and the list of what a player can press.
//
// Buttons a player can reach (interactable, centre on screen, a tap at the centre lands on them)
// can be focused: the arrow keys (a controller's d-pad) move the focus to the nearest reachable
// button that way, Return or Space (a controller's A) presses it, and a frame marks it. Escape (a
// controller's Start, a phone's back) presses the topmost reachable button marked as the way back.
// Screens mark their buttons; the service needs nothing else.
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace engine {

// On a button's object: Escape presses this button while it is reachable. The topmost reachable
// one wins (canvas order, then drawing order), so a popup's Close beats the screen under it.
class NavigationBack final : public Component {
    WW_COMPONENT(NavigationBack)
};

// On a button's object: the focus starts here when the screen shows it (Play, Continue, Next).
class NavigationDefault final : public Component {
    WW_COMPONENT(NavigationDefault)
};

// On an object: the buttons at or under it are never focused (driving keys, which the arrows and
// Space already work, and ads).
class NavigationSkip final : public Component {
    WW_COMPONENT(NavigationSkip)
public:
    // Space works these controls (the handbrake): while one of them can be reached, Space does
    // not press the focused button, only Return does.
    bool ownsSpace = false;
};

// A control as a player meets it: its rectangle in window pixels, whether it lies wholly inside
// the window, and whether a tap at its centre reaches it.
struct ControlView {
    std::string name;  // the object's name
    std::string path;  // names from the root down, joined with '/'
    Rect rect;
    bool onScreen = false;
    bool reachable = false;
    Button* button = nullptr;  // valid until objects change
};
// Every interactable button on an active object, in drawing order (bottom canvas first).
std::vector<ControlView> UsableControls(const UIEventSystem& pointers);

class MenuNavigation final : public EngineService {
public:
    static constexpr int kSortingOrder = 990;  // over the game's canvases, under the ads

    explicit MenuNavigation(Engine& engine);

    Button* focused() const { return focus_.get(); }
    // Buttons the focus can go to this frame.
    std::vector<Button*> Focusable() const;

    void OnInput() override;
    void OnLateFrame() override;  // places the focus frame

private:
    void Refresh(const std::vector<Button*>& focusable);
    void Move(Vec2 direction, const std::vector<Button*>& focusable);
    void PressBack();
    bool Reachable(Button& b) const;
    bool SpaceTaken() const;

    Engine& engine_;
    Ref<Button> focus_;
    std::vector<Ref<Button>> defaultsSeen_;  // reachable default buttons last frame
    Ref<GameObject> frame_;
};

}  // namespace engine
