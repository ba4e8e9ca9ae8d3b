#include "content/scenes/daily_bonus_popup.h"

#include <string>

#include "content/scenes/bonus_pictures.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/scene_registry.h"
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

namespace kit = engine::kit;

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

// One day of the week from the file's templates (day 7, the big one, has its own look). Child 0
// is the collected mark, child 1 the amount.
Button* DayButton(layouts::Layout& ui, int day) {
    constexpr float kDayPitch = 138;
    const bool weekEnd = day == CheckDailyBonuns::kDays - 1;
    GameObject* obj = ui.Copy(weekEnd ? "WeekEndDay" : "Day", ui.Holder("DailyBonusPopUp"),
                              "DailyBonusDay" + std::to_string(day + 1), {kDayPitch * float(day), 0});
    auto* b = obj->GetComponent<Button>();
    b->interactable = false;  // the popup's set-up decides
    b->colors.disabledColor = {0.55f, 0.55f, 0.6f, 1};  // the due day stands out from the rest
    ui.Copy("CollectedMark", obj, "CollectedMark")->SetActive(false);
    ui.Copy("Amount", obj, "Amount");
    ui.Copy("DayLabel", obj, "DayLabel", {0, 0}, "Day " + std::to_string(day + 1));
    ui.Copy(weekEnd ? "WeekEndCoin" : "Coin", obj, "Coin");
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
    // The controller goes on the popup before its children are built; the days are made where the
    // file's day template sits.
    engine::Ref<DailyBonusUiController> uiRef;
    layouts::Layout file = layouts::BuildLayout("daily_bonus", canvas, {{"Day", [&](layouts::Layout& l) {
        if (!uiRef) return;  // a file without the popup
        for (int d = 0; d < CheckDailyBonuns::kDays; ++d) {
            Button* b = DayButton(l, d);
            uiRef->RewardImages.push_back(b);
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
    }}, {"DailyBonusPopUp", [&](layouts::Layout& l) {
        GameObject* popup = l.Object("DailyBonusPopUp");
        l.Holder("DailyBonusPopUp")->name = "DailyBonusWindow";
        auto* source = popup->AddComponent<engine::AudioSource>();
        source->playOnAwake = false;
        auto* ui = popup->AddComponent<DailyBonusUiController>();
        ui->RewardAmount = table.dailyRewards;
        ui->CoinsEffect = CoinBurstTemplate();
        ui->CoinSound = sounds::Bank().Get(sounds::kCoin);
        uiRef = ui;
    }}});
    GameObject* popup = file.Object("DailyBonusPopUp");
    engine::Component* targets[] = {uiRef.get()};
    file.Finish(targets);

    // Checks once per visit whether a reward is due.
    GameObject* checkerObj = engine::CreateObject("DailyBonusChecker", canvas);
    auto* checker = checkerObj->AddComponent<CheckDailyBonuns>();
    checker->DailyBonus = popup;

    // The main screen's button opens the same popup; with nothing due it only shows the week.
    // Not a TextButton: the menu's handler makes the click.
    layouts::Layout button = layouts::BuildLayout("daily_bonus_button", mainScreen);
    Button* open = button.Get<Button>("DailyBonusButton");
    button.Finish({});
    engine::Ref<UIController> menuRef(menu);
    engine::Ref<GameObject> popupRef(popup);
    open->onClick.AddListener([menuRef, popupRef] {
        if (menuRef) menuRef->DailyBonusBtnClicked();
        if (popupRef) popupRef->SetActive(true);
    });
}

}  // namespace content
