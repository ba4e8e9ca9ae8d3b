// Buttons and the pointer service.
#include <algorithm>
#include <cstring>

#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// Field for field, floats bit for bit: the sprite a graphic keeps is then the one it was given.
bool SameSprite(const Sprite& a, const Sprite& b) {
    return a.name == b.name && a.texture == b.texture && std::memcmp(&a.rect, &b.rect, sizeof(Rect)) == 0 &&
           std::memcmp(&a.pivot, &b.pivot, sizeof(Vec2)) == 0 &&
           std::memcmp(&a.pixelsPerUnit, &b.pixelsPerUnit, sizeof(float)) == 0;
}
}  // namespace

// ---- button ----

bool Button::IsInteractable() const { return interactable && isActiveAndEnabled(); }

SelectionState Button::currentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressCount_ > 0) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Button::currentTint() const {
    if (transition != ButtonTransition::ColorTint) return Color::White();
    switch (currentState()) {
        case SelectionState::Normal: return colors.normalColor;
        case SelectionState::Highlighted: return colors.highlightedColor;
        case SelectionState::Pressed: return colors.pressedColor;
        case SelectionState::Disabled: return colors.disabledColor;
    }
    return Color::White();
}

const Sprite& Button::currentSprite() const {
    static const Sprite none;
    if (transition != ButtonTransition::SpriteSwap) return none;
    switch (currentState()) {
        case SelectionState::Normal: return none;
        case SelectionState::Highlighted: return spriteState.highlightedSprite;
        case SelectionState::Pressed: return spriteState.pressedSprite;
        case SelectionState::Disabled: return spriteState.disabledSprite;
    }
    return none;
}

Graphic* Button::graphic() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return GetComponent<Graphic>();
}

void Button::ApplyVisualState() {
    if (Graphic* g = graphic()) {
        g->stateTint = currentTint();
        // Every button, every frame: copy the sprite (a name and a texture) only when it changes.
        const Sprite& s = currentSprite();
        if (!SameSprite(g->stateSprite, s)) g->stateSprite = s;
    }
}

// ---- pointer service ----

namespace {
void Fire(Button& b, const char* what, const Event<>& ev) {
    Engine::Current().Guard(b, what, [&] { ev.Invoke(); });
}

// Asked of every object under a pointer each frame: the type first, as most components are neither.
bool IsRaycastTarget(const GameObject& obj) {
    for (auto& c : obj.components()) {
        if (auto* g = As<Graphic>(c.get())) {
            if (g->raycastTarget && !c->destroyed() && c->enabled()) return true;
        } else if (As<Button>(c.get()) && !c->destroyed() && c->enabled()) {
            return true;
        }
    }
    return false;
}

// The enabled Button nearest up the parents, or null.
Button* NearestButton(GameObject* obj) {
    for (Transform* t = obj ? &obj->transform : nullptr; t; t = t->parent())
        for (Button* b : t->gameObject().GetComponents<Button>())
            if (b->enabled()) return b;
    return nullptr;
}

// The button a pointer on `top` presses: a non-interactable button there swallows the pointer.
Button* PressedThrough(GameObject* top) {
    Button* b = NearestButton(top);
    return b && b->IsInteractable() ? b : nullptr;
}
}  // namespace

UIEventSystem::UIEventSystem(Engine& engine) : engine_(engine) {}

void UIEventSystem::FeedPointers(std::vector<Pointer> pointers) {
    feed_ = std::move(pointers);
    fed_ = true;
}

bool UIEventSystem::Click(Button& button) {
    if (!button.IsInteractable()) return false;
    Fire(button, "onPointerDown", button.onPointerDown);
    Fire(button, "onPointerUp", button.onPointerUp);
    if (!button.destroyed()) Fire(button, "onClick", button.onClick);
    return true;
}

bool UIEventSystem::Click(GameObject& obj) {
    Button* b = obj.GetComponent<Button>();
    return b && Click(*b);
}

GameObject* UIEventSystem::TopTarget(Vec2 screenPos) const {
    // One point, every frame for each pointer: the walk of TopTargets without its lists.
    auto canvases = Canvas::InDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c)
        if (GameObject* hit = (*c)->TopmostAt(screenPos, IsRaycastTarget)) return hit;
    return nullptr;
}

std::vector<GameObject*> UIEventSystem::TopTargets(const std::vector<Vec2>& screenPositions) const {
    std::vector<GameObject*> out(screenPositions.size(), nullptr);
    // Topmost canvas first; a point one canvas takes is not offered to those under it.
    std::vector<Vec2> open = screenPositions;
    std::vector<size_t> where(open.size());
    for (size_t i = 0; i < where.size(); ++i) where[i] = i;
    std::vector<GameObject*> hits;
    auto canvases = Canvas::InDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend() && !open.empty(); ++c) {
        hits.assign(open.size(), nullptr);
        (*c)->TopmostAt(open, IsRaycastTarget, hits);
        size_t kept = 0;
        for (size_t k = 0; k < open.size(); ++k) {
            if (hits[k]) {
                out[where[k]] = hits[k];
                continue;
            }
            open[kept] = open[k];
            where[kept++] = where[k];
        }
        open.resize(kept);
        where.resize(kept);
    }
    return out;
}

std::vector<GameObject*> UIEventSystem::RaycastAll(Vec2 screenPos) const {
    std::vector<GameObject*> out;
    auto canvases = Canvas::InDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        auto list = (*c)->DrawList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto* rt = (*it)->GetComponent<RectTransform>();
            if (IsRaycastTarget(**it) && rt && rt->ContainsScreenPoint(screenPos)) out.push_back(*it);
        }
    }
    return out;
}

Button* UIEventSystem::ButtonAt(Vec2 screenPos) const { return PressedThrough(TopTarget(screenPos)); }

std::vector<Button*> UIEventSystem::ButtonsAt(const std::vector<Vec2>& screenPositions) const {
    std::vector<Button*> out;
    out.reserve(screenPositions.size());
    for (GameObject* top : TopTargets(screenPositions)) out.push_back(PressedThrough(top));
    return out;
}

bool UIEventSystem::IsPointerOverUI(int pointerId) const {
    for (auto& [id, st] : pointers_)
        if ((pointerId == -1 || id == pointerId) && TopTarget(st.position)) return true;
    return false;
}

void UIEventSystem::OnInput() {
    std::vector<Pointer> pointers;
    if (fed_) {
        pointers = std::move(feed_);
        feed_.clear();
        fed_ = false;
    } else if (source_) {
        pointers = source_();
    } else {
        pointers = ReadInput();
    }
    Process(pointers);
}

std::vector<UIEventSystem::Pointer> UIEventSystem::ReadInput() {
    std::vector<Pointer> out;
    if (!FindService<InputService>()) return out;
    const int n = Input::touchCount();
    for (int i = 0; i < n; ++i) {
        Touch t = Input::GetTouch(i);
        if (t.phase == TouchPhase::Canceled) continue;  // dropped: its press is cancelled
        out.push_back({t.fingerId, t.position, t.phase != TouchPhase::Ended});
    }
    // The mouse stands in for a finger on desktops; while fingers are down it is ignored, so a
    // backend that also reports touches as mouse clicks does not press twice.
    if (n == 0 && Input::mousePresent())
        out.push_back({kMousePointerId, Input::mousePosition(), Input::GetMouseButton(0)});
    return out;
}

void UIEventSystem::Release(PointerState& st, bool overSame) {
    Button* b = st.pressed.get();
    st.pressed.Reset();
    if (!b) return;
    if (b->pressCount_ > 0 && --b->pressCount_ == 0) Fire(*b, "onPointerUp", b->onPointerUp);
    if (overSame && !b->destroyed() && b->IsInteractable()) Fire(*b, "onClick", b->onClick);
}

void UIEventSystem::Process(const std::vector<Pointer>& pointers) {
    // A held button that was hidden, switched off or made not interactable lets go.
    for (auto& [id, st] : pointers_) {
        Button* b = st.pressed.get();
        if (b && !b->IsInteractable()) Release(st, false);
    }

    // Pointers no longer reported are cancelled.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        bool reported = std::any_of(pointers.begin(), pointers.end(), [&](const Pointer& p) { return p.id == it->first; });
        if (reported) {
            ++it;
            continue;
        }
        Release(it->second, false);
        it = pointers_.erase(it);
    }

    for (const Pointer& p : pointers) {
        PointerState& st = pointers_[p.id];
        st.position = p.position;
        Button* over = ButtonAt(p.position);
        st.hovered.Reset(over);
        if (p.down && !st.down) {
            if (over) {
                st.pressed.Reset(over);
                if (over->pressCount_++ == 0) Fire(*over, "onPointerDown", over->onPointerDown);
            }
        } else if (!p.down && st.down) {
            Release(st, over && over == st.pressed.get());
        }
        st.down = p.down;
    }

    // Hover marks follow the pointers.
    for (auto& h : hoverMarks_)
        if (Button* b = h.get()) b->hovered_ = false;
    hoverMarks_.clear();
    for (auto& [id, st] : pointers_)
        if (Button* b = st.hovered.get()) {
            b->hovered_ = true;
            hoverMarks_.emplace_back(b);
        }
}

void UIEventSystem::OnLateFrame() {
    engine_.ForEachObjectOfType<Button>([](Button* b) { b->ApplyVisualState(); });
}

}  // namespace engine
