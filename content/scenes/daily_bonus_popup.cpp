#include "content/scenes/daily_bonus_popup.h"

#include <string>

#include "content/scenes/bonus_pictures.h"
#include "content/scenes/scene_registry.h"
#include "content/scenes/screen_colours.h"
#include "content/sounds/sound_bank.h"
#include "content/tables/tables.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/ui/kit.h"
#include "game/menu/check_daily_bonus.h"
#include "game/menu/coin_burst.h"
#include "game/menu/daily_bonus_ui_controller.h"
#include "game/menu/main_menu.h"

using namespace game;

namespace content {
namespace {

using namespace colours;
namespace kit = engine::kit;

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color kDay{0.30f, 0.36f, 0.47f, 1};
constexpr Color kWeekEnd{0.42f, 0.30f, 0.12f, 1};  // day 7, the big one
// The window is lifted a little so the bottom-centre banner never covers its Close button.
constexpr Vec2 kWindowAt{0, 40};
constexpr Vec2 kWindowSize{1010, 430};
constexpr Vec2 kDaySize{126, 186};
constexpr float kDayPitch = 138;

// One day of the week. Child 0 is the collected mark, child 1 the amount.
Button* DayButton(GameObject* window, int day) {
    const Vec2 at{kDayPitch * (float(day) - 3.0f), -8};
    Button* b = kit::AddButton(window, "DailyBonusDay" + std::to_string(day + 1), {at, kDaySize},
                               {.picture = "RoundedPanel", .color = day == 6 ? kWeekEnd : kDay});
    b->interactable = false;  // the popup's set-up decides
    b->colors.disabledColor = {0.55f, 0.55f, 0.6f, 1};  // the due day stands out from the rest
    GameObject* obj = &b->gameObject();
    kit::AddIcon(obj, "CollectedMark", {{43, 66}, {36, 36}},
                 {.picture = "Check", .color = kGreen})->gameObject().SetActive(false);
    kit::AddLabel(obj, "Amount", {{0, -60}, {kDaySize.x, 40}},
                  {.text = "X0", .color = kGold, .fontSize = 28, .bold = true});
    kit::AddLabel(obj, "DayLabel", {{-18, 64}, {86, 36}},
                  {.text = "Day " + std::to_string(day + 1), .fontSize = 23, .bold = true});
    kit::AddIcon(obj, "Coin", {{0, 8}, day == 6 ? Vec2{86, 86} : Vec2{66, 66}},
                 {.picture = day == 6 ? kPrizePictures[2] : "Coin"});
    return b;
}

GameObject* CoinBurstTemplate() {
    GameObject* fx = engine::Engine::Current().CreateTemplate("CoinsEffect");
    auto* rt = fx->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {0, 0};
    fx->AddComponent<CoinBurst>();
    return fx;
}

}  // namespace

void BuildDailyBonus(GameObject* canvas, GameObject* mainScreen, UIController* menu) {
    const auto& table = tables::BonusTables();
    if (int(table.dailyRewards.size()) != CheckDailyBonuns::kDays) {
        engine::LogError("daily bonus: no table of {} amounts; the daily bonus is left out", CheckDailyBonuns::kDays);
        return;
    }
    PaintBonusPictures();

    // The popup: a dimmed backdrop that takes every tap, and the week in a window.
    const kit::Popup shell = kit::AddPopup(canvas, "DailyBonusPopUp", {kWindowAt, kWindowSize}, {.color = kWindow});
    GameObject* popup = shell.root;
    GameObject* window = shell.window;
    window->name = "DailyBonusWindow";
    auto* source = popup->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    kit::AddIcon(window, "DailyBonusGift", {{-200, 168}, {64, 64}}, {.picture = kGiftPicture});
    kit::AddLabel(window, "DailyBonusTitle", {{0, 168}, {420, 60}},
                  {.text = "Daily Bonus", .color = kAmber, .fontSize = 44, .bold = true});
    kit::AddLabel(window, "DailyBonusHint", {{0, 122}, {800, 36}},
                  {.text = "Come back every day for a bigger reward", .color = kDim, .fontSize = 24});

    auto* ui = popup->AddComponent<DailyBonusUiController>();
    ui->RewardAmount = table.dailyRewards;
    ui->CoinsEffect = CoinBurstTemplate();
    ui->CoinSound = sounds::Bank().Get(sounds::kCoin);
    engine::Ref<DailyBonusUiController> uiRef(ui);
    for (int d = 0; d < CheckDailyBonuns::kDays; ++d) {
        Button* b = DayButton(window, d);
        ui->RewardImages.push_back(b);
        b->onClick.AddListener([uiRef, d] {
            if (!uiRef) return;
            switch (d) {
                case 0: uiRef->RewardCollected_Day1(); break;
                case 1: uiRef->RewardCollected_Day2(); break;
                case 2: uiRef->RewardCollected_Day3(); break;
                case 3: uiRef->RewardCollected_Day4(); break;
                case 4: uiRef->RewardCollected_Day5(); break;
                case 5: uiRef->RewardCollected_Day6(); break;
                default: uiRef->RewardCollected_Day7(); break;
            }
        });
    }
    Button* close = kit::AddButton(window, "DailyBonusCloseButton", {{0, -168}, {220, 64}},
                                   {.text = "Close", .color = kSteel, .fontSize = 28, .bold = true, .clickSound = true});
    close->onClick.AddListener([uiRef] {
        if (uiRef) uiRef->ClosePress();
    });
    MarkBack(close);
    MarkDefault(close);
    popup->SetActive(false);

    // Checks once per visit whether a reward is due.
    GameObject* checkerObj = engine::CreateObject("DailyBonusChecker", canvas);
    auto* checker = checkerObj->AddComponent<CheckDailyBonuns>();
    checker->DailyBonus = popup;

    // The main screen's button opens the same popup; with nothing due it only shows the week.
    // Not a TextButton: the menu's handler makes the click.
    Button* open = kit::AddButton(mainScreen, "DailyBonusButton", {{-505, 115}, {230, 70}, anchor::kTopLeft},
                                  {.color = kAmber});
    kit::AddIcon(&open->gameObject(), "DailyBonusIcon", {{-80, 0}, {48, 48}}, {.picture = kGiftPicture});
    kit::AddLabel(&open->gameObject(), "Label", {{24, 0}, {176, 70}},
                  {.text = "Daily Bonus", .fontSize = 25, .bold = true})
        ->wrap = false;
    engine::Ref<UIController> menuRef(menu);
    engine::Ref<GameObject> popupRef(popup);
    open->onClick.AddListener([menuRef, popupRef] {
        if (menuRef) menuRef->DailyBonusBtnClicked();
        if (popupRef) popupRef->SetActive(true);
    });
}

}  // namespace content
