#include "content/scenes/lucky_bonus_panel.h"

#include <string>

#include "content/scenes/bonus_pictures.h"
#include "content/scenes/scene_registry.h"
#include "content/scenes/screen_colours.h"
#include "content/tables/tables.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "game/menu/game_state_panel.h"

using namespace game;

namespace content {
namespace {

using namespace colours;
namespace kit = engine::kit;

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;

template <class F>
void On(Button* button, GameObject* holder, F f) {
    engine::Ref<GameStatePanel> ref(holder->GetComponent<GameStatePanel>());
    button->onClick.AddListener([ref, f] {
        if (ref) f(*ref);
    });
}

// The gift as a button, locked until the panel unlocks it.
Button* GiftButton(GameStatePanel* panel, GameObject* parent, Vec2 at, float size) {
    Button* b = kit::AddButton(parent, "LuckyBonusButton", {at, {size, size}}, {.picture = kGiftPicture});
    b->interactable = false;
    panel->ref_Bonus_btn = b;
    panel->ref_Locker = kit::AddIcon(parent, "LuckyLock", {at + Vec2(0, -size * 0.12f), {size * 0.5f, size * 0.5f}},
                                     {.picture = "Lock", .color = kGold});
    return b;
}

GameStatePanel* AddPanel(GameObject* obj, bool levelCleared) {
    PaintBonusPictures();
    auto* panel = obj->AddComponent<GameStatePanel>();
    panel->luckyLevels = tables::BonusTables().luckyLevels;
    panel->isLevelClearState = levelCleared;
    for (const char* p : kPrizePictures) panel->ref_inventorySprites.emplace_back(p);
    return panel;
}

}  // namespace

void BuildLuckyLevelStrip(GameObject* levelPanel) {
    GameObject* obj = &kit::AddIcon(levelPanel, "LuckyLevelStrip", {{100, -225}, {270, 78}},
                                    {.picture = "RoundedPanel", .color = kRow})->gameObject();
    GameStatePanel* panel = AddPanel(obj, false);
    GiftButton(panel, obj, {-96, 0}, 62);
    kit::AddLabel(obj, "LuckyTitle", {{38, 16}, {180, 30}}, {.text = "Lucky bonus", .color = kDim, .fontSize = 20});
    panel->ref_BonusText =
        kit::AddLabel(obj, "LuckyBonusText", {{38, -12}, {190, 34}}, {.color = kGold, .fontSize = 26, .bold = true});
}

void BuildLuckyLevelBonus(GameObject* levelCompletePanel) {
    // Beside the card, pinned to the screen's right edge so it keeps clear of the card.
    GameObject* obj = &kit::AddIcon(levelCompletePanel, "LuckyLevelStrip", {{544, 30}, {172, 340}, anchor::kRight},
                                    {.picture = "RoundedPanel", .color = kWindow})->gameObject();
    GameStatePanel* panel = AddPanel(obj, true);
    kit::AddLabel(obj, "LuckyTitle", {{0, 140}, {164, 34}},
                  {.text = "Lucky Level", .color = kAmber, .fontSize = 24, .bold = true});
    panel->ref_BonusText = kit::AddLabel(obj, "LuckyBonusText", {{0, 106}, {164, 32}}, {.fontSize = 22, .bold = true});
    Button* bonus = GiftButton(panel, obj, {0, 0}, 124);
    On(bonus, obj, [](GameStatePanel& p) { p.bonusClick(); });

    // Points up at the gift, bobbing, while the bonus can be taken.
    Image* hand = kit::AddIcon(obj, "LuckyHand", {{0, -112}, {60, 80}}, {.picture = kHandPicture});
    hand->transform().SetLocalEulerAngles({0, 0, 180});
    auto* bob = hand->gameObject().AddComponent<engine::TweenPosition>();
    bob->from = {0, -118, 0};
    bob->to = {0, -100, 0};
    bob->duration = 0.45f;
    bob->style = engine::TweenStyle::PingPong;
    panel->ref_HandPointing = &hand->gameObject();
    hand->gameObject().SetActive(false);

    // The prize panel over everything on the level-complete screen.
    const kit::Popup prizePopup = kit::AddPopup(levelCompletePanel, "LuckyPrizePanel", {{0, 30}, {600, 470}},
                                                {.color = kWindow, .backdrop = 0.6f});
    GameObject* prize = prizePopup.root;
    GameObject* c = prizePopup.window;
    c->name = "LuckyPrizeCard";
    kit::AddLabel(c, "LuckyPrizeTitle", {{0, 190}, {540, 60}},
                  {.text = "Lucky Bonus!", .color = kGold, .fontSize = 44, .bold = true});
    kit::AddIcon(c, "LuckyPrizeGlow", {{0, 70}, {260, 260}},
                 {.picture = "SoftDot", .color = {1.0f, 0.85f, 0.3f, 0.35f}});
    panel->ref_inventory = kit::AddIcon(c, "LuckyPrize", {{0, 70}, {180, 180}}, {.picture = kGiftPicture});
    panel->ref_bonusMsg = kit::AddLabel(c, "LuckyPrizeMsg", {{0, -62}, {560, 44}},
                                        {.text = "Draw to open your prize", .color = kDim, .fontSize = 28});
    Button* draw = kit::AddButton(c, "LuckyDrawButton", {{-130, -160}, {220, 76}},
                                  {.text = "Draw", .color = kGreen, .fontSize = 30, .bold = true, .clickSound = true});
    Button* close = kit::AddButton(c, "LuckyCloseButton", {{130, -160}, {220, 76}},
                                   {.text = "Close", .color = kSteel, .fontSize = 30, .bold = true, .clickSound = true});
    panel->ref_drawBtn = draw;
    On(draw, obj, [](GameStatePanel& p) { p.showRewardPOP(); });
    On(close, obj, [](GameStatePanel& p) { p.disableCongratsPanel(); });
    MarkBack(close);
    MarkDefault(draw);
    panel->ref_congratsPanel = prize;
    prize->SetActive(false);
}

}  // namespace content
