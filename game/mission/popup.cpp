/*
 * Fills whichever of the three labels are wired and, on the button, destroys the whole popup
 * object, not just hides it.
 */
#include "game/mission/popup.h"

#include "engine/core/engine.h"

namespace game {

void PopUp::InitPopUp(const std::string& title, const std::string& msg, const std::string& btnText,
                      const std::string&) {
    if (title_txt) title_txt->text = title;
    if (msg_txt) msg_txt->text = msg;
    if (btn_txt) btn_txt->text = btnText;
}

void PopUp::BackBtn() { engine::Destroy(&gameObject()); }

}  // namespace game
