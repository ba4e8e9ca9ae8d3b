/*
 * Offers a rewarded video and passes its payout to the cash total. Awake wires the buttons and
 * draws the offer; a watch click checks availability again, registers a listener on the ads
 * manager and starts the video. The result comes back through that listener, which acts while
 * waiting_ is set and clears it on payout. Closing destroys the popup's object, and OnDestroy then
 * unregisters the listener.
 */
#include "game/menu/free_cash_popup.h"

#include <string>

#include "engine/core/engine.h"
#include "game/core/constants.h"
#include "game/core/sound_controller.h"
#include "game/services/ads_manager.h"

namespace game {

namespace {
void Say(const engine::Ref<engine::Text>& t, const std::string& text) {
    if (t) t->text = text;
}
}  // namespace

void FreeCashPopUp::Awake() {
    // Wired here rather than in the template, so each copy calls itself.
    engine::Ref<FreeCashPopUp> self(this);
    if (watchButton) watchButton->onClick.AddListener([self] {
        if (self) self->WatchVideoClicked();
    });
    if (closeButton) closeButton->onClick.AddListener([self] {
        if (self) self->CloseClicked();
    });
    ShowOffer();
}

void FreeCashPopUp::OnDestroy() { StopListening(); }

void FreeCashPopUp::ShowOffer() {
    AdsManager* ads = AdsManager::Instance.get();
    const bool available = ads && ads->HasRewardedVideo();
    if (watchButton) watchButton->gameObject().SetActive(available);
    Say(message, available ? "Watch a short video\nand get " + std::to_string(rewardAmount) + " cash!"
                           : "No free cash right now.\nCome back later!");
}

void FreeCashPopUp::WatchVideoClicked() {
    Click();
    AdsManager* ads = AdsManager::Instance.get();
    // The offer drawn in Awake can be out of date by now; redrawing it hides the button and
    // changes the note.
    if (!ads || !ads->HasRewardedVideo()) {
        ShowOffer();
        return;
    }
    // A video that ended without paying leaves its listener registered, and a second watch reuses
    // it, since listener_ can hold just one id for StopListening to remove.
    if (!listener_) {
        engine::Ref<FreeCashPopUp> self(this);
        listener_ = ads->OnRewardedVideoCallBack.Add([self](RewardVideoResults result, RewardType type, int value) {
            if (!self || !self->waiting_) return;
            if (result != RewardVideoResults::Completed || type != RewardType::Cash) return;
            self->waiting_ = false;
            self->StopListening();
            Constants::SetTotalCash(value);
            Say(self->message, "+" + std::to_string(value) + " cash!");
            if (self->watchButton) self->watchButton->gameObject().SetActive(false);
        });
    }
    // Set before the call, because a result delivered inside ShowRewardedVideo would otherwise
    // fail the listener's waiting_ test.
    waiting_ = true;
    ads->ShowRewardedVideo(RewardType::Cash, rewardAmount);
}

void FreeCashPopUp::CloseClicked() {
    Click();
    engine::Destroy(&gameObject());
}

void FreeCashPopUp::StopListening() {
    if (listener_ && AdsManager::Instance) AdsManager::Instance->OnRewardedVideoCallBack.Remove(listener_);
    listener_ = 0;
}

void FreeCashPopUp::Click() {
    if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->ButtonSoundPlay();
}

}  // namespace game
