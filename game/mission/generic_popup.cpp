/*
 * Fills in a popup's texts and carries out its two buttons, which both play the click sound,
 * destroy the popup and put the time scale back to 1. The main button has two outcomes, chosen by
 * whether the back button is visible in the hierarchy. The back button hands over to the mission
 * HUD's game over.
 */
#include "game/mission/generic_popup.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/driving/vehicle_camera.h"
#include "game/menu/vehicle_selection.h"
#include "game/mission/mission_hud.h"

namespace game {

void GenericPopUp::Start() {
    uiManager = engine::FindObjectOfType<UIManager>();
    vehicleSelection = engine::FindObjectOfType<VehicleSelection>();
    soundController = engine::FindObjectOfType<SoundController>();
}

void GenericPopUp::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

void GenericPopUp::InitPopUp(const std::string& setTitle, const std::string& setMsg, const std::string& setBtnText) {
    if (title) title->text = setTitle;
    if (msg) msg->text = setMsg;
    if (btnText) btnText->text = setBtnText;
}

void GenericPopUp::ButtonCLicked() {
    Click();
    if (backBtn && backBtn->activeInHierarchy()) {
        uiManager = engine::FindObjectOfType<UIManager>();
        vehicleCamera = engine::FindObjectOfType<VehicleCamera>();
        if (uiManager && uiManager->crashedImg) uiManager->crashedImg->SetActive(false);
        if (vehicleCamera) vehicleCamera->isEndingPoint = false;
        engine::Destroy(&gameObject());
        engine::Time::SetTimeScale(1);
        return;
    }
    engine::Destroy(&gameObject());
    engine::Time::SetTimeScale(1);
    if (vehicleSelection && vehicleSelection->carsPanel) vehicleSelection->carsPanel->SetActive(true);
}

void GenericPopUp::BackButtonCLicked() {
    Click();
    if (uiManager) {
        // The HUD looks the method up by name, so this string must match an entry in UIManager's
        // WW_METHODS.
        uiManager->DelayPopUpShow("GameOver", 0);
        engine::LogInfo("game over ");
    }
    engine::Destroy(&gameObject());
    engine::Time::SetTimeScale(1);
}

}  // namespace game
