/*
 * Runs the garage around two indices: Counter for the vehicle on show and ColorCounter for the
 * colour being bought. Ownership, selection and energy live in the preferences, and the lock and
 * button states are redrawn from them, so a change must be stored before the matching refresh is
 * called. A buy button opens the popup, whose Yes calls back into the Purchase methods. A mission
 * starts either from Continue, which spends energy, or from a completed rewarded video.
 */
#include "game/menu/vehicle_selection.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/components.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"
#include "game/menu/energy_system.h"
#include "game/menu/main_menu.h"
#include "game/menu/purchasing_popup.h"
#include "game/menu/stickers.h"
#include "game/services/ads_manager.h"

using engine::Prefs;

namespace game {

namespace {
void Show(const engine::Ref<engine::GameObject>& obj, bool on) {
    if (obj) obj->SetActive(on);
}
void Usable(const engine::Ref<engine::GameObject>& obj, bool on) {
    if (!obj) return;
    if (auto* b = obj->GetComponent<engine::Button>()) b->interactable = on;
}
// The sign is tested first; cast to size_t, -1 would become a huge number.
bool InRange(int i, size_t size) { return i >= 0 && size_t(i) < size; }

// Used both to request the video and to filter its result, so the two cannot drift apart. The
// crash popup asks for Cash, which keeps its videos from starting a mission here.
constexpr RewardType kEnergyRewardType = RewardType::Coins;
}  // namespace

void VehicleSelection::Awake() {
    Prefs::SetInt(PrefKeys::Vehicle(0), 1);  // the first vehicle is always owned
    // Must follow the write above: CenterLock, called from here, reads ownership and would show
    // vehicle 0 as locked on a fresh profile.
    ShowVehicle();
    soundController = engine::FindObjectOfType<SoundController>();
}

void VehicleSelection::Start() {
    InitVehicleLock();
    VehicleLowerLocksEnable();
    CenterLock();
    // Owned colours are otherwise never unlocked on screen.
    ColorEnable();
}

// Every visit starts on the vehicles, whatever the last one left open.
void VehicleSelection::OnEnable() {
    Show(MsgPopUp, false);
    Show(carsPanel, true);
}

// The ad manager holds the callback, so it is taken back before this component goes away.
void VehicleSelection::OnDestroy() { StopListening(); }

// ---- showing vehicles ----

void VehicleSelection::ShowVehicle() {
    if (VehicleCount() == 0) return;
    // Counter is a public field and may hold any number; it is put right here, before it is used
    // as an index.
    if (!InRange(Counter, vehicleList.size())) {
        engine::LogWarning("VehicleSelection: vehicle {} does not exist; showing vehicle 0", Counter);
        Counter = 0;
    }
    for (auto& v : vehicleList) Show(v, false);
    Show(vehicleList[size_t(Counter)], true);
    // The saved selection follows the vehicle on show, owned or not; for a locked one CenterLock
    // disables Continue.
    SetSelectedVehicle(Counter);
    StatsShow();
    CenterLock();
}

// StatsList may be shorter than vehicleList; a vehicle without an entry shows no stats instead of
// the previous vehicle's.
void VehicleSelection::StatsShow() {
    for (auto& s : StatsList) Show(s, false);
    if (InRange(Counter, StatsList.size())) Show(StatsList[size_t(Counter)], true);
}

// A vehicle with no stored key reads as 0 and so counts as locked. Called after browsing and again
// after a purchase, which is how Continue becomes usable without leaving the screen.
void VehicleSelection::CenterLock() {
    const bool owned = Prefs::GetInt(PrefKeys::Vehicle(Counter), 0) != 0;
    Show(vehicle_CenterLock, !owned);
    Usable(continueBtn, owned);
    if (!owned) engine::LogInfo("vehicle {} is locked", Counter);
    if (vehicleBuy_txt && InRange(Counter, vehiclePriceList.size()))
        vehicleBuy_txt->text = std::to_string(vehiclePriceList[size_t(Counter)]);
}

void VehicleSelection::InitVehicleLock() {
    if (Prefs::HasKey(PrefKeys::Vehicle(0))) return;
    for (size_t i = 0; i < vehicle_LowerLockList.size(); ++i) Prefs::SetInt(PrefKeys::Vehicle(int(i)), i == 0 ? 1 : 0);
}

void VehicleSelection::VehicleLowerLocksEnable() {
    for (size_t i = 0; i < vehicle_LowerLockList.size(); ++i)
        Show(vehicle_LowerLockList[i], Prefs::GetInt(PrefKeys::Vehicle(int(i)), 0) == 0);
}

// Buy button and swatch are opposites: an owned colour loses the first and gains use of the
// second. Ownership is stored by colour alone, so one purchase covers every vehicle.
void VehicleSelection::ColorEnable() {
    for (size_t i = 0; i < ColorBtnList.size(); ++i) {
        const bool owned = Prefs::GetInt(PrefKeys::Color(int(i)), 0) != 0;
        Show(ColorBtnList[i], !owned);
        if (i < ColorList.size()) Usable(ColorList[i], owned);
    }
}

void VehicleSelection::SetSelectedVehicle(int index) { Prefs::SetInt(PrefKeys::SelectedVehicle, index); }
void VehicleSelection::SetSelectedVehicleColor(int index) { Prefs::SetInt(PrefKeys::SelectedVehicleColor, index); }

// Wraps at both ends: with 4 vehicles, Left from 0 goes to 3, and the other direction from 3 goes
// to 0. Any name but "Left" moves forward.
void VehicleSelection::ArrowBtnClicked(const std::string& arrowName) {
    const int n = VehicleCount();
    if (n == 0) return;
    if (arrowName == "Left")
        Counter = Counter <= 0 ? n - 1 : Counter - 1;
    else
        Counter = Counter >= n - 1 ? 0 : Counter + 1;
    ShowVehicle();
    Click();
    engine::LogInfo("counter {}", Counter);
}

void VehicleSelection::DirectVehicleShow(int index) {
    if (!InRange(index, vehicleList.size())) {
        engine::LogWarning("VehicleSelection: no vehicle {} to show", index);
        return;
    }
    Counter = index;
    ShowVehicle();
    Click();
}

// Paints the shown vehicle's body, if it has one, and saves the choice either way. The index must
// exist in vehicleColorList; otherwise neither paint nor preference changes.
void VehicleSelection::ColorClicked(int index) {
    if (!InRange(index, vehicleColorList.size())) {
        engine::LogWarning("VehicleSelection: no colour {}", index);
        return;
    }
    if (InRange(Counter, vehicleBodyList.size()) && vehicleBodyList[size_t(Counter)]) {
        if (auto* body = vehicleBodyList[size_t(Counter)]->GetComponent<engine::MeshRenderer>())
            body->material()->color = vehicleColorList[size_t(index)];  // this body's own copy
    }
    Click();
    SetSelectedVehicleColor(index);
    if (InRange(Counter, vehicleList.size()) && vehicleList[size_t(Counter)]) {
        // Colour 5 asks for sticker material 1 and the rest for 0, so going from 5 to 3 restores
        // the normal one. A vehicle with a single material gets only a warning for 5.
        if (auto* stickers = vehicleList[size_t(Counter)]->GetComponentInChildren<Stickers>(true))
            stickers->StickersTexturesChange(index == 5 ? 1 : 0);
    }
}

// ---- purchases ----

void VehicleSelection::OpenPopUp(bool affordable, bool vehicle) {
    if (!purchasingPopUp) return;
    auto* popUp = purchasingPopUp->GetComponent<PurchasingPopUp>();
    // Set before activation, because the popup's OnEnable picks its text and buttons from this
    // flag.
    if (popUp) popUp->isPurchase = affordable;
    if (purchasingPopUp->activeSelf()) {
        if (popUp) popUp->PopUpInit();  // already open: redraw for the new request
    } else {
        purchasingPopUp->SetActive(true);
    }
    // Can come after the drawing, since only YesBtnClicked reads it.
    if (popUp) popUp->PurchasingType = vehicle;
}

void VehicleSelection::vehicleBuyBtnClicked() {
    if (!InRange(Counter, vehiclePriceList.size())) {
        engine::LogWarning("VehicleSelection: vehicle {} has no price; it cannot be bought", Counter);
        return;
    }
    // A price equal to the balance is affordable: 500 with 500 in cash asks for confirmation, 501
    // gives the warning.
    OpenPopUp(vehiclePriceList[size_t(Counter)] <= Constants::GetTotalCash(), true);
}

void VehicleSelection::ColorBuyBtnClicked(int index) {
    if (!InRange(index, colorPriceList.size())) {
        engine::LogWarning("VehicleSelection: colour {} has no price; it cannot be bought", index);
        return;
    }
    // The popup's Yes passes no index, so PurchaseActiveColor finds the colour here.
    ColorCounter = index;
    // Same test as for vehicles: a colour dearer than the balance is refused, not sold for less.
    OpenPopUp(colorPriceList[size_t(index)] <= Constants::GetTotalCash(), false);
}

void VehicleSelection::PurchaseActiveVehicle() {
    if (!InRange(Counter, vehiclePriceList.size())) return;
    // Stored before the two refreshes below, which read it back to drop the locks.
    Prefs::SetInt(PrefKeys::Vehicle(Counter), 1);
    Constants::ConsumeTotalCash(vehiclePriceList[size_t(Counter)]);
    CenterLock();
    VehicleLowerLocksEnable();
}

void VehicleSelection::PurchaseActiveColor() {
    if (!InRange(ColorCounter, colorPriceList.size())) return;
    Prefs::SetInt(PrefKeys::Color(ColorCounter), 1);
    Constants::ConsumeTotalCash(colorPriceList[size_t(ColorCounter)]);
    // Swaps the buy button for a usable swatch; the colour is not applied until that swatch is
    // clicked.
    ColorEnable();
}

// ---- energy and the mission start ----

void VehicleSelection::StartMission() {
    // Every attempt counts its stars afresh: one for finishing, plus the ones it picks up.
    UIControllerState::LevelStar = 1;
    Show(loadingPanel, true);
    Show(vehicleSelection_UI, false);
}

void VehicleSelection::ContinueBtnClicked() {
    Click();
    const float energy = Prefs::GetFloat(PrefKeys::Energy, 0.0f);
    if (energy <= 0.0f) {
        Show(carsPanel, false);
        Show(MsgPopUp, true);
        return;
    }
    // With 1 unit left this stores 0, and the next Continue opens the message instead.
    Prefs::SetFloat(PrefKeys::Energy, energy - 1.0f);
    StartMission();
}

void VehicleSelection::BackBtnPopUp() {
    Click();
    Show(MsgPopUp, false);
    Show(carsPanel, true);
}

void VehicleSelection::WatchVideoGetEnergy() {
    Click();
    Show(MsgPopUp, false);
    // The vehicles come back at once: a video covers them while it plays, and a clip skipped,
    // missing or failing to show must not leave the garage without them.
    Show(carsPanel, true);
    AdsManager* ads = AdsManager::Instance.get();
    // With no ad manager or no video ready, the player is simply back among the vehicles.
    if (!ads || !ads->HasRewardedVideo()) return;
    // A non-zero id means the callback is still registered; adding another would make one video
    // report twice.
    if (!videoListener_) {
        engine::Ref<VehicleSelection> self(this);
        videoListener_ = ads->OnRewardedVideoCallBack.Add([self](RewardVideoResults result, RewardType type, int) {
            // The reference turns up empty if the garage was destroyed while the video played.
            if (!self || !self->waitingForVideo_) return;
            if (result != RewardVideoResults::Completed || type != kEnergyRewardType) return;
            // Cleared before the reward is given, so a repeated report of the same video is
            // dropped by the first check.
            self->waitingForVideo_ = false;
            self->StopListening();
            self->IncentivizedHeyApp();
        });
    }
    // Set before the call, so that a result reported from inside it is not ignored.
    waitingForVideo_ = true;
    ads->ShowRewardedVideo(kEnergyRewardType, kEnergyVideoReward);
}

// The id is zeroed even when the ad manager is gone, so WatchVideoGetEnergy can register again.
void VehicleSelection::StopListening() {
    if (videoListener_ && AdsManager::Instance) AdsManager::Instance->OnRewardedVideoCallBack.Remove(videoListener_);
    videoListener_ = 0;
}

// Without an EnergySystem neither the unit is added nor the mission started.
void VehicleSelection::IncentivizedHeyApp() {
    auto* energy = engine::FindObjectOfType<EnergySystem>();
    if (!energy) return;
    energy->UpdateEnergy(1.0f);
    StartMission();
}

void VehicleSelection::BackBtnClicked() {
    Click();
    Show(vehicleSelection_UI, false);
    Show(mainCam, true);
    // Purchases made here may have changed the balance, so the menu's figure is refreshed on
    // return.
    if (auto* menu = engine::FindObjectOfType<UIController>()) menu->UpdateTotalCashUI();
}

void VehicleSelection::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

// A new object reference added to the class has to be added here too. Colours and prices are plain
// values and need no remapping.
void VehicleSelection::RemapRefs(const engine::CloneMap& map) {
    for (auto* list : {&vehicleList, &vehicleBodyList, &vehicle_LowerLockList, &ColorBtnList, &ColorList, &StatsList})
        for (auto& r : *list) map.Remap(r);
    for (auto* r : {&loadingPanel, &vehicleSelection_UI, &MsgPopUp, &carsPanel, &mainCam, &vehicle_CenterLock, &buyBtn,
                    &continueBtn, &purchasingPopUp})
        map.Remap(*r);
    map.Remap(soundController);
    map.Remap(EnergyMsg);
    map.Remap(vehicleBuy_txt);
}

}  // namespace game
