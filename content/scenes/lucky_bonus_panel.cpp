#include "content/scenes/lucky_bonus_panel.h"

#include <string>

#include "content/scenes/bonus_pictures.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "engine/tween/tween.h"
#include "game/menu/game_state_panel.h"

using namespace game;

namespace content {
namespace {

using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::Text;

// The panel's component on the strip, before the strip's children are built; its references to
// the parts once they are.
GameStatePanel* AddPanel(GameObject* obj, bool levelCleared) {
    auto* panel = obj->AddComponent<GameStatePanel>();
    panel->luckyLevels = tables::BonusTables().luckyLevels;
    panel->isLevelClearState = levelCleared;
    for (const char* p : kPrizePictures) panel->ref_inventorySprites.emplace_back(p);
    return panel;
}

GameStatePanel* BuildStrip(const std::string& file, GameObject* root, bool levelCleared, layouts::Layout& ui) {
    PaintBonusPictures();
    GameStatePanel* panel = nullptr;
    ui = layouts::BuildLayout(file, root, {{"LuckyLevelStrip", [&](layouts::Layout& l) {
                                  panel = AddPanel(l.Object("LuckyLevelStrip"), levelCleared);
                              }}});
    Button* gift = ui.Get<Button>("LuckyBonusButton");
    gift->interactable = false;  // locked until the panel unlocks it
    panel->ref_Bonus_btn = gift;
    panel->ref_Locker = ui.Get<Image>("LuckyLock");
    panel->ref_BonusText = ui.Get<Text>("LuckyBonusText");
    return panel;
}

}  // namespace

void BuildLuckyLevelStrip(GameObject* levelPanel) {
    layouts::Layout ui;
    BuildStrip("lucky_picker", levelPanel, false, ui);
    ui.Finish({});
}

void BuildLuckyLevelBonus(GameObject* levelCompletePanel) {
    // Beside the card, pinned to the screen's right edge so it keeps clear of the card; over
    // everything on the level-complete screen, the prize panel.
    layouts::Layout ui;
    GameStatePanel* panel = BuildStrip("lucky_level", levelCompletePanel, true, ui);

    // Points up at the gift, bobbing, while the bonus can be taken.
    Image* hand = ui.Get<Image>("LuckyHand");
    auto* bob = hand->gameObject().AddComponent<engine::TweenPosition>();
    bob->from = {0, -118, 0};
    bob->to = {0, -100, 0};
    bob->duration = 0.45f;
    bob->style = engine::TweenStyle::PingPong;
    panel->ref_HandPointing = &hand->gameObject();

    ui.Holder("LuckyPrizePanel")->name = "LuckyPrizeCard";
    panel->ref_inventory = ui.Get<Image>("LuckyPrize");
    panel->ref_bonusMsg = ui.Get<Text>("LuckyPrizeMsg");
    panel->ref_drawBtn = ui.Get<Button>("LuckyDrawButton");
    panel->ref_congratsPanel = ui.Object("LuckyPrizePanel");
    engine::Component* targets[] = {panel};
    ui.Finish(targets);
}

}  // namespace content
