/*
 * Each late frame retries unsaved changes at most once a second, shows the first save problem on
 * its own canvas, and hides it after kShowSeconds.
 */
#include "game/core/save_notice.h"

#include "engine/prefs/prefs.h"
#include "engine/ui/kit.h"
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
    // Set before anything is built, so a missing or failing builder costs one attempt, not a new
    // canvas every frame.
    shown_ = true;
    GameObject* root = kit::AddCanvas("SaveNotice", kSortingOrder);
    // Keeps the notice through a scene load that falls within its eight seconds.
    MarkPersistent(root);
    if (Text* text = build_ ? build_(root) : nullptr)
        text->text = "Progress can't be saved right now: " + problem + ". It is kept and saved once that is fixed.";
    root_ = Ref<GameObject>(root);
    hideAt_ = Engine::Current().realtimeSinceStartup() + kShowSeconds;
}

std::string SaveNotice::visibleText() const {
    if (!root_ || !root_->activeInHierarchy()) return {};
    for (Text* t : root_->GetComponentsInChildren<Text>()) return t->text;
    return {};
}

}  // namespace game
