// Focus, the way back, and the controls a player can press.
#include "engine/ui/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/input.h"

namespace engine {

namespace {

bool Skipped(const GameObject& obj) {
    for (const Transform* t = &obj.transform; t; t = t->parent())
        if (t->gameObject().GetComponent<NavigationSkip>()) return true;
    return false;
}

std::string PathOf(const GameObject& obj) {
    std::string path = obj.name;
    for (const Transform* t = obj.transform.parent(); t; t = t->parent()) path = t->gameObject().name + "/" + path;
    return path;
}

bool Inside(Vec2 p, Vec2 screen) { return p.x >= 0 && p.y >= 0 && p.x < screen.x && p.y < screen.y; }

// Whether a tap could reach the button at all: interactable, with its centre in the window.
bool CentreInWindow(Button& b, Vec2& centre) {
    if (!b.IsInteractable()) return false;
    auto* rt = b.GetComponent<RectTransform>();
    if (!rt) return false;
    centre = rt->GetScreenRect().center();
    return Inside(centre, Canvas::screenSize());
}

bool Reaches(const UIEventSystem& pointers, Button& b) {
    Vec2 centre;
    return CentreInWindow(b, centre) && pointers.ButtonAt(centre) == &b;
}

template <class F>
void ButtonsUnder(const GameObject& obj, F& f) {
    if (!obj.activeInHierarchy() || obj.destroyed()) return;
    for (auto& c : obj.components())
        if (Button* b = As<Button>(c.get()); b && !c->destroyed() && b->enabled()) f(*b);
    for (Transform* ch : obj.transform.children()) ButtonsUnder(ch->gameObject(), f);
}

// Buttons of every drawn canvas in drawing order, bottom first (each canvas's DrawList order,
// walked without making the list: the focus looks every frame while it has no home).
template <class F>
void ForEachButton(F f) {
    for (Canvas* c : Canvas::InDrawOrder()) ButtonsUnder(c->gameObject(), f);
}

Vec2 CentreOf(const Button& b) { return b.GetComponent<RectTransform>()->GetScreenRect().center(); }

}  // namespace

std::vector<ControlView> UsableControls(const UIEventSystem& pointers) {
    std::vector<ControlView> out;
    const Vec2 screen = Canvas::screenSize();
    ForEachButton([&](Button& b) {
        if (!b.IsInteractable() || !b.GetComponent<RectTransform>()) return;
        ControlView v;
        v.name = b.gameObject().name;
        v.path = PathOf(b.gameObject());
        v.rect = b.GetComponent<RectTransform>()->GetScreenRect();
        constexpr float kSlack = 0.5f;  // rounding of the layout's floats
        v.onScreen = v.rect.xMin() >= -kSlack && v.rect.yMin() >= -kSlack && v.rect.xMax() <= screen.x + kSlack &&
                     v.rect.yMax() <= screen.y + kSlack;
        v.reachable = Reaches(pointers, b);
        v.button = &b;
        out.push_back(std::move(v));
    });
    return out;
}

MenuNavigation::MenuNavigation(Engine& engine) : engine_(engine) {}

bool MenuNavigation::Reachable(Button& b) const {
    const UIEventSystem* pointers = engine_.FindService<UIEventSystem>();
    if (!pointers) LogMissingService("UIEventSystem", "MenuNavigation");
    return pointers && Reaches(*pointers, b);
}

std::vector<Button*> MenuNavigation::Focusable() const {
    std::vector<Button*> out;
    // A mission's controls are all skipped: the engine's list of buttons shows there is no
    // candidate without walking every object of every canvas, which the focus, having no home,
    // would do every frame.
    if (!engine_.ForEachObjectOfType<Button>([](Button* b) {
            Vec2 centre;
            return b->IsInteractable() && !Skipped(b->gameObject()) && CentreInWindow(*b, centre);
        }))
        return out;
    // Every candidate's centre tested in one walk of the canvases.
    std::vector<Button*> candidates;
    std::vector<Vec2> centres;
    ForEachButton([&](Button& b) {
        Vec2 centre;
        if (!Skipped(b.gameObject()) && CentreInWindow(b, centre)) candidates.push_back(&b), centres.push_back(centre);
    });
    if (candidates.empty()) return out;
    const UIEventSystem* pointers = engine_.FindService<UIEventSystem>();
    if (!pointers) {
        LogMissingService("UIEventSystem", "MenuNavigation");
        return out;
    }
    const std::vector<Button*> reached = pointers->ButtonsAt(centres);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (reached[i] == candidates[i]) out.push_back(candidates[i]);
    return out;
}

void MenuNavigation::Refresh(const std::vector<Button*>& focusable) {
    // A default button that has just come into reach takes the focus: a new screen or popup
    // starts on its main button.
    std::vector<Ref<Button>> seen;
    Button* fresh = nullptr;
    engine_.ForEachObjectOfType<NavigationDefault>([&](NavigationDefault* d) {
        Button* b = d->isActiveAndEnabled() ? d->GetComponent<Button>() : nullptr;
        if (!b || Skipped(b->gameObject()) || !Reachable(*b)) return;
        seen.emplace_back(b);
        const bool before = std::any_of(defaultsSeen_.begin(), defaultsSeen_.end(),
                                        [b](const Ref<Button>& r) { return r.get() == b; });
        if (!before) fresh = b;
    });
    defaultsSeen_ = std::move(seen);
    if (fresh) {
        focus_.Reset(fresh);
        return;
    }
    Button* f = focus_.get();
    if (f && !Skipped(f->gameObject()) && Reachable(*f)) return;
    // The focus went away with its screen: a default of the new screen, else the button nearest
    // to where it was.
    if (!defaultsSeen_.empty()) {
        focus_ = defaultsSeen_.back();
        return;
    }
    const Vec2 from = f && f->GetComponent<RectTransform>() ? CentreOf(*f) : Canvas::screenSize() * 0.5f;
    Button* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (Button* b : focusable) {
        const float d = glm::length(CentreOf(*b) - from);
        if (d < bestDistance) bestDistance = d, best = b;
    }
    focus_.Reset(best);
}

void MenuNavigation::Move(Vec2 direction, const std::vector<Button*>& focusable) {
    Button* f = focus_.get();
    if (!f) return;
    const Vec2 from = CentreOf(*f);
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Button* b : focusable) {
        if (b == f) continue;
        const Vec2 d = CentreOf(*b) - from;
        const float along = glm::dot(d, direction);
        if (along < 1.0f) continue;
        // Straight ahead first: sideways distance counts double.
        const float score = along + 2.0f * std::fabs(d.x * direction.y - d.y * direction.x);
        if (score < bestScore) bestScore = score, best = b;
    }
    if (best) focus_.Reset(best);
}

void MenuNavigation::PressBack() {
    auto canvases = Canvas::InDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        auto list = (*c)->DrawList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto* marker = (*it)->GetComponent<NavigationBack>();
            Button* b = marker && marker->enabled() ? (*it)->GetComponent<Button>() : nullptr;
            if (b && Reachable(*b)) {
                UIEventSystem::Click(*b);
                return;
            }
        }
    }
}

bool MenuNavigation::SpaceTaken() const {
    for (NavigationSkip* s : engine_.FindObjectsOfType<NavigationSkip>()) {
        if (!s->ownsSpace || !s->isActiveAndEnabled()) continue;
        for (Button* b : s->gameObject().GetComponentsInChildren<Button>())
            if (Reachable(*b)) return true;
    }
    return false;
}

void MenuNavigation::OnInput() {
    // Seven keys every frame: the input service is looked up once for all of them.
    const InputService* keys = FindService<InputService>();
    auto down = [keys](Key k) { return keys && keys->KeyDown(k); };
    if (down(Key::Escape)) {
        PressBack();
        return;  // the screen changes; the focus follows next frame
    }
    const std::pair<Key, Vec2> moves[] = {
        {Key::UpArrow, {0, -1}}, {Key::DownArrow, {0, 1}}, {Key::LeftArrow, {-1, 0}}, {Key::RightArrow, {1, 0}}};
    const bool press = down(Key::Return) || (down(Key::Space) && !SpaceTaken());
    Vec2 move{0, 0};
    for (auto& [key, dir] : moves)
        if (down(key)) move = dir;
    // Walking every button is only needed when a key asks for it or the focus has to find a new home.
    Button* f = focus_.get();
    const bool lost = !f || Skipped(f->gameObject()) || !Reachable(*f);
    std::vector<Button*> focusable;
    if (move != Vec2(0, 0) || lost) focusable = Focusable();
    Refresh(focusable);
    if (move != Vec2(0, 0)) Move(move, focusable);
    if (press)
        if (Button* b = focus_.get()) UIEventSystem::Click(*b);
}

void MenuNavigation::OnLateFrame() {
    Button* f = focus_.get();
    if (!f && !frame_) return;  // nothing to mark yet
    const Vec2 screen = Canvas::screenSize();
    if (f && f->GetComponent<RectTransform>()) {
        // A button the size of the screen (a splash's tap area) needs no frame round the window.
        const Rect r = f->GetComponent<RectTransform>()->GetScreenRect();
        if (r.width * r.height > 0.5f * screen.x * screen.y) f = nullptr;
    }
    if (!frame_) {
        GameObject* root = CreateObject("FocusHighlight");
        auto* canvas = root->AddComponent<Canvas>();
        canvas->sortingOrder = kSortingOrder;
        canvas->fitSafeArea = false;
        root->AddComponent<RectTransform>();
        MarkPersistent(root);
        GameObject* frame = CreateObject("Frame", root);
        auto* rt = frame->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        auto* img = frame->AddComponent<Image>();
        img->sprite = Sprite("RoundedPanelOutline");
        img->color = {1.0f, 0.85f, 0.2f, 1};
        img->raycastTarget = false;
        frame_ = frame;
    }
    const bool show = f && f->isActiveAndEnabled() && f->GetComponent<RectTransform>();
    frame_->SetActive(show);
    if (!show) return;
    auto* canvas = frame_->transform.parent()->gameObject().GetComponent<Canvas>();
    const float s = canvas->scaleFactor();
    const float margin = 6;
    Rect r = f->GetComponent<RectTransform>()->GetScreenRect();
    auto* rt = frame_->GetComponent<RectTransform>();
    rt->sizeDelta = {(r.width + 2 * margin) / s, (r.height + 2 * margin) / s};
    rt->SetAnchoredPosition({(r.x - margin) / s, (screen.y - r.yMax() - margin) / s});
}

}  // namespace engine
