#pragma once
// The garage: one vehicle shown at a time, its paint, purchases of vehicles and colours with the
// game's cash, and Continue, which spends a unit of energy and starts the loading screen.
#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class SoundController;

class VehicleSelection final : public engine::Component {
    WW_COMPONENT(VehicleSelection)
public:
    std::vector<engine::Ref<engine::GameObject>> vehicleList;
    std::vector<engine::Ref<engine::GameObject>> vehicleBodyList;  // carry the painted renderer
    std::vector<engine::Color> vehicleColorList;
    int Counter = 0;       // vehicle shown
    int ColorCounter = 0;  // colour being bought
    engine::Ref<SoundController> soundController;
    engine::Ref<engine::GameObject> loadingPanel;
    engine::Ref<engine::GameObject> vehicleSelection_UI;
    engine::Ref<engine::GameObject> MsgPopUp;
    engine::Ref<engine::GameObject> carsPanel;
    engine::Ref<engine::GameObject> mainCam;
    engine::Ref<engine::Text> EnergyMsg;
    std::vector<engine::Ref<engine::GameObject>> vehicle_LowerLockList;
    std::vector<engine::Ref<engine::GameObject>> ColorBtnList;  // buy buttons
    std::vector<engine::Ref<engine::GameObject>> ColorList;     // swatches
    engine::Ref<engine::GameObject> vehicle_CenterLock;
    engine::Ref<engine::GameObject> buyBtn;
    engine::Ref<engine::GameObject> continueBtn;
    engine::Ref<engine::Text> vehicleBuy_txt;
    std::vector<engine::Ref<engine::GameObject>> StatsList;
    std::vector<int> vehiclePriceList;  // by vehicle; the scene fills both from the car catalogue
    std::vector<int> colorPriceList;    // by colour
    engine::Ref<engine::GameObject> purchasingPopUp;

    // The rewarded video that grants a unit of energy asks for this reward.
    static constexpr int kEnergyVideoReward = 1;

    void ShowVehicle();
    void StatsShow();
    void CenterLock();
    void InitVehicleLock();
    void VehicleLowerLocksEnable();
    void ColorEnable();
    void SetSelectedVehicle(int index);
    void SetSelectedVehicleColor(int index);
    void ArrowBtnClicked(const std::string& arrowName);
    void DirectVehicleShow(int index);
    void ColorClicked(int index);
    void vehicleBuyBtnClicked();
    void ColorBuyBtnClicked(int index);
    void PurchaseActiveVehicle();
    void PurchaseActiveColor();
    void ContinueBtnClicked();
    void BackBtnPopUp();
    void WatchVideoGetEnergy();
    void IncentivizedHeyApp();
    void BackBtnClicked();

    bool waitingForEnergyVideo() const { return waitingForVideo_; }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(VehicleSelection, vehicleBuyBtnClicked), WW_METHOD(VehicleSelection, ContinueBtnClicked),
               WW_METHOD(VehicleSelection, BackBtnPopUp), WW_METHOD(VehicleSelection, WatchVideoGetEnergy),
               WW_METHOD(VehicleSelection, IncentivizedHeyApp), WW_METHOD(VehicleSelection, BackBtnClicked))

private:
    void Click();
    void OpenPopUp(bool affordable, bool vehicle);
    void StartMission();
    int VehicleCount() const { return int(vehicleList.size()); }
    void StopListening();

    bool waitingForVideo_ = false;
    engine::AdEvent<>::Id videoListener_ = 0;
};

}  // namespace game
