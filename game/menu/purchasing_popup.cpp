/*
 * Draws a popup in one of two states and passes a confirmed purchase back to the garage.
 * isPurchase must be set before the object is activated, because OnEnable draws from it;
 * PurchasingType is read later, when Yes is pressed.
 */
#include "game/menu/purchasing_popup.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/menu/vehicle_selection.h"

namespace game {

namespace {
void Show(const engine::Ref<engine::GameObject>& obj, bool on) {
    if (obj) obj->SetActive(on);
}
void Say(const engine::Ref<engine::Text>& t, const char* text) {
    if (t) t->text = text;
}
}  // namespace

// Back is shown exactly when Yes and No are not, so a redraw leaves no button over from the other
// state.
void PurchasingPopUp::PopUpInit() {
    Show(noBtn, isPurchase);
    Show(yesBtn, isPurchase);
    Show(backBtn, !isPurchase);
    if (isPurchase) {
        Say(msg, "Are You Sure ?");
        Say(title, "Confirmation");
    } else {
        Say(msg, "Not Enough Gold To Buy This \n Go To Store");
        Say(title, "Warning");
    }
    engine::LogInfo("isPurchasing {}", isPurchase);
}

void PurchasingPopUp::YesBtnClicked() {
    // The warning state offers no Yes; a stray call still buys nothing.
    auto* garage = isPurchase ? engine::FindObjectOfType<VehicleSelection>() : nullptr;
    if (garage) {
        if (PurchasingType)
            garage->PurchaseActiveVehicle();
        else
            garage->PurchaseActiveColor();
    }
    // Outside the check, so the popup closes even when no garage was found.
    Hide();
}

void PurchasingPopUp::NoBtnClicked() { Hide(); }
void PurchasingPopUp::BackBtnClicked() { Hide(); }

void PurchasingPopUp::RemapRefs(const engine::CloneMap& map) {
    map.Remap(msg);
    map.Remap(title);
    map.Remap(noBtn);
    map.Remap(yesBtn);
    map.Remap(backBtn);
}

}  // namespace game
