#pragma once
// Confirms a garage purchase, or says the cash is not enough.
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class PurchasingPopUp final : public engine::Component {
    WW_COMPONENT(PurchasingPopUp)
public:
    bool isPurchase = false;      // the purchase can go ahead
    bool PurchasingType = false;  // true: a vehicle, false: a colour
    engine::Ref<engine::Text> msg;
    engine::Ref<engine::Text> title;
    engine::Ref<engine::GameObject> noBtn;
    engine::Ref<engine::GameObject> yesBtn;
    engine::Ref<engine::GameObject> backBtn;

    void PopUpInit();
    void YesBtnClicked();
    void NoBtnClicked();
    void BackBtnClicked();

    void OnEnable() override { PopUpInit(); }
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(PurchasingPopUp, YesBtnClicked), WW_METHOD(PurchasingPopUp, NoBtnClicked),
               WW_METHOD(PurchasingPopUp, BackBtnClicked))

private:
    void Hide() { gameObject().SetActive(false); }
};

}  // namespace game
