#include "game/core/save_notice.h"

#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace game {

void SaveNotice::OnLateFrame() {
    PrefStore& store = Prefs::Store();
    const auto now = std::chrono::steady_clock::now();
    if (store.UnsavedCount() > 0 && now >= nextRetry_) {
        nextRetry_ = now + std::chrono::seconds(1);
        store.RetryUnsaved();
    }
    if (!shown_ && !store.SaveProblem().empty()) Show(store.SaveProblem());
    if (root_ && root_->activeSelf() && Engine::Current().realtimeSinceStartup() >= hideAt_) root_->SetActive(false);
}

void SaveNotice::Show(const std::string& problem) {
    shown_ = true;
    GameObject* root = CreateObject("SaveNotice");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;
    MarkPersistent(root);

    GameObject* strip = CreateObject("Strip", root);
    auto* rt = strip->AddComponent<RectTransform>();
    rt->anchorMin = {0.5f, 1.0f};
    rt->anchorMax = {0.5f, 1.0f};
    rt->pivot = {0.5f, 1.0f};
    rt->sizeDelta = {760, 64};
    rt->SetAnchoredPosition({0, -120});  // clear of a top banner
    auto* back = strip->AddComponent<Image>();
    back->color = {0.55f, 0.1f, 0.08f, 0.92f};
    back->raycastTarget = false;  // never blocks the buttons under it

    GameObject* label = CreateObject("Text", strip);
    auto* lt = label->AddComponent<RectTransform>();
    lt->anchorMin = {0, 0};
    lt->anchorMax = {1, 1};
    lt->sizeDelta = {-24, -8};
    auto* text = label->AddComponent<Text>();
    text->text = "Progress can't be saved right now: " + problem + ". It is kept and saved once that is fixed.";
    text->fontSize = 22;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color::White();

    root_ = Ref<GameObject>(root);
    hideAt_ = Engine::Current().realtimeSinceStartup() + kShowSeconds;
}

std::string SaveNotice::visibleText() const {
    if (!root_ || !root_->activeInHierarchy()) return {};
    for (Text* t : root_->GetComponentsInChildren<Text>()) return t->text;
    return {};
}

}  // namespace game
