#pragma once
// The lucky-level bonus: which lucky level comes next, its bonus button (usable on the
// level-cleared screen of that very level), and the prize panel whose draw pays 100, 150 or 200
// Gold.
//
// Paying and claiming are one step: the draw writes the claim key together with the payout and
// can be used once per claim, so drawing again, or leaving before the panel is closed, never
// pays twice. Closing the panel without drawing claims nothing; the bonus stays on offer.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class SoundController;

class GameStatePanel final : public engine::Component {
    WW_COMPONENT(GameStatePanel)
public:
    engine::Ref<engine::GameObject> ref_HandPointing;
    engine::AudioClipPtr CoinSound;  // not used by the logic
    std::vector<int> luckyLevels;
    int selectedLevel = 0;
    int levelStatus = 0;
    int currentLuckyLevel = 0;
    engine::Ref<engine::Text> ref_BonusText;
    engine::Ref<engine::Text> ref_bonusMsg;
    engine::Ref<engine::Button> ref_Bonus_btn;
    engine::Ref<engine::GameObject> ref_congratsPanel;
    engine::Ref<engine::Image> ref_Locker;
    engine::Ref<engine::Image> ref_inventory;
    std::vector<engine::Sprite> ref_inventorySprites;  // picture k - 1 stands for prize k
    int luckyNo = 0;
    int luckyIndex = 0;
    bool isLevelClearState = false;
    engine::Ref<SoundController> soundController;
    engine::Ref<engine::Button> ref_drawBtn;  // the prize panel's draw control

    void setLuckyLevelStatus();
    void updateBonusStatus();
    void bonusClick();
    void showRewardPOP();
    void disableCongratsPanel();

    // The prize of a draw: 100, 150 or 200 for 1 to 3, nothing for any other number.
    static int PrizeOf(int luckyNo);
    bool drawn() const { return drawn_; }

    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(GameStatePanel, bonusClick), WW_METHOD(GameStatePanel, showRewardPOP),
               WW_METHOD(GameStatePanel, disableCongratsPanel))

private:
    bool Offered() const;  // the bonus of the lucky level on offer can be taken here and now
    bool drawn_ = false;   // the lucky level on offer was drawn (paid and claimed) at this visit
};

}  // namespace game
