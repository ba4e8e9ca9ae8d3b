#include "app/menu_autoplay.h"

#include <algorithm>

#include "engine/ads/house_ads.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/menu/check_daily_bonus.h"
#include "game/services/ads_manager.h"

using namespace game;

namespace wrenchway {

namespace {
constexpr int kPointerId = 77;
constexpr int kVideoPatienceFrames = 60 * 60;  // a minute of frames for the energy video
const char* const kModeButtons[] = {"EasyModeButton", "MediumModeButton", "HardModeButton"};
}  // namespace

void MenuAutoplay::Restart() {
    wait_ = 0;
    pendingRelease_ = 0;
    videoFrames_ = 0;
    askedForVideo_ = false;
    stuck_.clear();
}

MenuChoice MenuAutoplay::NextChoice(int missionIndex) {
    using engine::Prefs;
    for (int mode = 1; mode <= 3; ++mode) {
        const int unlocked = std::clamp(Prefs::GetInt(PrefKeys::MissionMode(mode), 1), 1, 10);
        if (Prefs::GetInt(PrefKeys::MissionModeStars(mode, unlocked), 0) == 0) return {mode, unlocked};
    }
    return {1 + (missionIndex / 10) % 3, 1 + missionIndex % 10};
}

engine::GameObject* MenuAutoplay::Active(engine::Engine& eng, const std::string& name) const {
    return eng.Find(name);
}

bool MenuAutoplay::Usable(engine::Engine& eng, const std::string& name) const {
    engine::GameObject* obj = Active(eng, name);
    auto* b = obj ? obj->GetComponent<engine::Button>() : nullptr;
    return b && b->IsInteractable();
}

MenuAutoplay::Result MenuAutoplay::Fail(std::string why) {
    if (stuck_.empty()) engine::LogWarning("menu autoplay: {}", why);
    stuck_ = std::move(why);
    return Result::Stuck;
}

// A finger down on the button's centre this frame and up the next, through the pointer
// service, so a button hidden under another one is not pressed.
bool MenuAutoplay::Tap(engine::Engine& eng, const std::string& buttonName) {
    engine::GameObject* obj = Active(eng, buttonName);
    auto* button = obj ? obj->GetComponent<engine::Button>() : nullptr;
    auto* rt = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
    if (!button || !rt || !button->IsInteractable()) return false;
    auto& ui = (*eng.FindService<engine::UIEventSystem>());
    const engine::Vec2 at = rt->GetScreenRect().center();
    if (ui.ButtonAt(at) != button) {
        engine::LogWarning("menu autoplay: {} is covered at ({:.0f}, {:.0f})", buttonName, at.x, at.y);
        return false;
    }
    ui.FeedPointers({{kPointerId, at, true}});
    pendingRelease_ = kPointerId;
    lastTapAt_ = at;
    taps_.push_back(buttonName);
    return true;
}

MenuAutoplay::Result MenuAutoplay::Step(engine::Engine& eng, const MenuChoice& choice) {
    if (pendingRelease_) {
        (*eng.FindService<engine::UIEventSystem>()).FeedPointers({{pendingRelease_, lastTapAt_, false}});
        pendingRelease_ = 0;
        wait_ = settleFrames;
        return Result::Working;
    }
    if (wait_ > 0) {
        --wait_;
        return Result::Working;
    }

    // Full-screen ads come first: nothing under them can be tapped.
    if (auto* ads = eng.FindService<engine::HouseAdService>()) {
        if (ads->fullScreen() == engine::AdFullScreen::Interstitial) {
            ads->CloseInterstitial();  // false until its close button shows; try again next frame
            return Result::Working;
        }
        if (ads->fullScreen() == engine::AdFullScreen::RewardedVideo) {
            if (ads->screen().clipFinished) ads->CloseRewardedVideo();
            return ++videoFrames_ > kVideoPatienceFrames ? Fail("the rewarded video never ended") : Result::Working;
        }
    }

    if (Active(eng, "LoadingPanel")) return Result::Started;

    auto tapOrFail = [&](const std::string& name) {
        return Tap(eng, name) ? Result::Working : Fail("cannot tap " + name);
    };

    // Popups a player would close before going on.
    if (Active(eng, "QuitPanel")) return tapOrFail("NoButton");
    if (Active(eng, "SettingsPanel")) return tapOrFail("SettingsBackButton");
    if (Active(eng, "FreeCashCloseButton")) return tapOrFail("FreeCashCloseButton");
    if (Active(eng, "DailyBonusPopUp")) {
        for (int day = 1; day <= CheckDailyBonuns::kDays; ++day)
            if (Usable(eng, "DailyBonusDay" + std::to_string(day))) return tapOrFail("DailyBonusDay" + std::to_string(day));
        return tapOrFail("DailyBonusCloseButton");
    }
    if (Active(eng, "PurchasePopUp"))
        return tapOrFail(Usable(eng, "PurchaseNoButton") ? "PurchaseNoButton" : "PurchaseBackButton");

    if (Active(eng, "NoEnergyPopUp")) {
        AdsManager* facade = AdsManager::Instance.get();
        if (facade && facade->HasRewardedVideo()) {
            askedForVideo_ = true;
            videoFrames_ = 0;
            return tapOrFail("WatchVideoButton");
        }
        // The video may still be loading; give it a while before giving up.
        if (facade && ++videoFrames_ < kVideoPatienceFrames) return Result::Working;
        return Fail("out of energy and no rewarded video to earn more");
    }

    if (Active(eng, "VehicleSelectionUI")) {
        if (!Active(eng, "CarsPanel")) {
            // The energy video was asked for; wait for its reward to start the level.
            if (askedForVideo_ && ++videoFrames_ < kVideoPatienceFrames) return Result::Working;
            askedForVideo_ = false;
            return tapOrFail("GarageBackButton");  // no reward came: leave and come back
        }
        if (Usable(eng, "GarageContinueButton")) return tapOrFail("GarageContinueButton");
        return tapOrFail("VehicleButton0");  // a locked car is shown: back to the owned one
    }

    if (Active(eng, "LevelPanel")) {
        if (UIControllerState::SelectedMissionMode != choice.mode) return tapOrFail("LevelBackButton");
        if (Usable(eng, "LevelPlayButton") && UIControllerState::SelectedLevel == choice.level)
            return tapOrFail("LevelPlayButton");
        const std::string level = "LevelButton" + std::to_string(choice.level);
        if (!Usable(eng, level))
            return Fail(fmt::format("level {} of mode {} is locked", choice.level, choice.mode));
        return tapOrFail(level);
    }

    if (Active(eng, "MainScreen")) {
        // A reward that is due opens its popup a moment after the menu starts: wait for it.
        auto* daily = eng.FindObjectOfType<CheckDailyBonuns>();
        if (daily && daily->rewardDue() && eng.timeSinceLevelLoad() < CheckDailyBonuns::kPopUpDelay + 0.25)
            return Result::Working;
        return tapOrFail("PlayButton");
    }

    if (choice.mode < 1 || choice.mode > 3) return Fail(fmt::format("there is no mission mode {}", choice.mode));
    return tapOrFail(kModeButtons[choice.mode - 1]);
}

}  // namespace wrenchway
