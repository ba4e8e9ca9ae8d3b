#include "content/scenes/lucky_bonus_panel.h"

#include <string>

#include "content/scenes/bonus_pictures.h"
#include "content/scenes/popup_widgets.h"
#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "engine/tween/tween.h"
#include "game/menu/game_state_panel.h"

using namespace game;

namespace content {
namespace {

using namespace popup;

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
    Button* b = CreateButton("LuckyBonusButton", parent, "", at, {size, size});
    auto* img = b->GetComponent<Image>();
    img->sprite = engine::Sprite(kGiftPicture);
    img->color = Color::White();
    b->interactable = false;
    panel->ref_Bonus_btn = b;
    panel->ref_Locker = Picture("LuckyLock", parent, "Lock", at + Vec2(0, -size * 0.12f), {size * 0.5f, size * 0.5f}, kGold);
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
    Image* strip = CreateImage("LuckyLevelStrip", levelPanel, engine::Sprite("RoundedPanel"), {100, -225}, {270, 78});
    strip->color = kRow;
    strip->raycastTarget = false;
    GameObject* obj = &strip->gameObject();
    GameStatePanel* panel = AddPanel(obj, false);
    GiftButton(panel, obj, {-96, 0}, 62);
    Label("LuckyTitle", obj, "Lucky bonus", {38, 16}, {180, 30}, 20, kDim, false);
    panel->ref_BonusText = Label("LuckyBonusText", obj, "", {38, -12}, {190, 34}, 26, kGold, true);
}

void BuildLuckyLevelBonus(GameObject* levelCompletePanel) {
    // Beside the card, anchored to the screen's right edge so it keeps clear of the card.
    Image* strip = CreateImage("LuckyLevelStrip", levelCompletePanel, engine::Sprite("RoundedPanel"), {0, 0}, {172, 340});
    {
        auto* rt = strip->GetComponent<engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = {1, 0.5f};
        rt->SetAnchoredPosition({-96, 30});
    }
    strip->color = kWindow;
    strip->raycastTarget = false;
    GameObject* obj = &strip->gameObject();
    GameStatePanel* panel = AddPanel(obj, true);
    Label("LuckyTitle", obj, "Lucky Level", {0, 140}, {164, 34}, 24, kAmber, true);
    panel->ref_BonusText = Label("LuckyBonusText", obj, "", {0, 106}, {164, 32}, 22, Color::White(), true);
    Button* bonus = GiftButton(panel, obj, {0, 0}, 124);
    On(bonus, obj, [](GameStatePanel& p) { p.bonusClick(); });

    // Points up at the gift, bobbing, while the bonus can be taken.
    Image* hand = Picture("LuckyHand", obj, kHandPicture, {0, -112}, {60, 80}, Color::White());
    hand->transform().SetLocalEulerAngles({0, 0, 180});
    auto* bob = hand->gameObject().AddComponent<engine::TweenPosition>();
    bob->from = {0, -118, 0};
    bob->to = {0, -100, 0};
    bob->duration = 0.45f;
    bob->style = engine::TweenStyle::PingPong;
    panel->ref_HandPointing = &hand->gameObject();
    hand->gameObject().SetActive(false);

    // The prize panel over everything on the level-complete screen.
    GameObject* prize = Backdrop("LuckyPrizePanel", levelCompletePanel, 0.6f);
    Image* card = CreateImage("LuckyPrizeCard", prize, engine::Sprite("RoundedPanel"), {0, 30}, {600, 470});
    card->color = kWindow;
    GameObject* c = &card->gameObject();
    GrowIn(c);
    Label("LuckyPrizeTitle", c, "Lucky Bonus!", {0, 190}, {540, 60}, 44, kGold, true);
    Picture("LuckyPrizeGlow", c, "SoftDot", {0, 70}, {260, 260}, Color(1.0f, 0.85f, 0.3f, 0.35f));
    panel->ref_inventory = Picture("LuckyPrize", c, kGiftPicture, {0, 70}, {180, 180}, Color::White());
    panel->ref_bonusMsg = Label("LuckyPrizeMsg", c, "Draw to open your prize", {0, -62}, {560, 44}, 28, kDim, false);
    Button* draw = TextButton("LuckyDrawButton", c, "Draw", {-130, -160}, {220, 76}, kGreen);
    Button* close = TextButton("LuckyCloseButton", c, "Close", {130, -160}, {220, 76}, kSteel);
    panel->ref_drawBtn = draw;
    On(draw, obj, [](GameStatePanel& p) { p.showRewardPOP(); });
    On(close, obj, [](GameStatePanel& p) { p.disableCongratsPanel(); });
    MarkBack(close);
    MarkDefault(draw);
    panel->ref_congratsPanel = prize;
    prize->SetActive(false);
}

}  // namespace content
