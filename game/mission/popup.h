#pragma once
// A plain message popup placed by the scene: a title, a message and a button that closes it.
#include <string>

#include "engine/ui/ui.h"

namespace game {

class PopUp final : public engine::Component {
    WW_COMPONENT(PopUp)
public:
    engine::Ref<engine::Text> title_txt;
    engine::Ref<engine::Text> msg_txt;
    engine::Ref<engine::Text> btn_txt;

    // backBtnAction is accepted for the scenes that pass one; the button only closes the popup.
    void InitPopUp(const std::string& title, const std::string& msg, const std::string& btnText,
                   const std::string& backBtnAction);
    void BackBtn();

    WW_METHODS(WW_METHOD(PopUp, BackBtn))

    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(title_txt);
        map.Remap(msg_txt);
        map.Remap(btn_txt);
    }
};

}  // namespace game
