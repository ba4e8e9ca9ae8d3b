#pragma once
// The game-over screen: reports the failed level once, when the panel is first shown. Its Replay
// and Home are the shared ones.
#include "game/mission/base_ui.h"

namespace game {

class GameOverUI final : public BaseUI {
    WW_COMPONENT(GameOverUI)
public:
    void Start() override;  // replaces the shared start-up: no click on Replay or Home

    WW_METHODS(WW_BASE_UI_METHODS(GameOverUI))
};

}  // namespace game
