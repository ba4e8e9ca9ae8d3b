#include "content/scenes/economy_popup.h"

#include "content/scenes/popup_widgets.h"
#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "game/menu/economy_manager.h"

using namespace game;

namespace content {

namespace {
constexpr int kSortingOrder = 800;  // over the scene's screens, under the loading overlay and ads
}

EconomyManager* BuildEconomyManager() {
    using namespace popup;
    const tables::EconomyTable& table = tables::EconomyTables();
    engine::GameObject* root = CreateCanvas("EconomyManager", kSortingOrder);
    auto* economy = root->AddComponent<EconomyManager>();
    economy->economymanager = table.levels;
    economy->LevelXPThreshold = table.xpThresholds;

    engine::GameObject* shade = Backdrop("EconomyPopUp", root, 0.6f);
    engine::Image* card = CreateImage("Card", shade, engine::Sprite("RoundedPanel"), {0, 30}, table.popup.size);
    card->color = kCard;
    engine::GameObject* c = &card->gameObject();
    GrowIn(c);
    Label("Title", c, table.popup.title, {0, table.popup.size.y * 0.5f - 44}, {table.popup.size.x - 40, 56}, 40, kGold,
          true);
    PopUp& p = economy->popup;
    p.PopUpObject = shade;
    engine::Ref<engine::Text>* fields[] = {&p.Coin, &p.Cash, &p.XP, &p.Level, &p.LevelNumber, &p.LevelBar, &p.XPBar};
    for (size_t i = 0; i < table.popup.texts.size() && i < std::size(fields); ++i) {
        const auto& [name, at] = table.popup.texts[i];
        *fields[i] = Label(name, c, "0", at, {240, 44}, 30, engine::Color::White(), true);
    }
    for (const auto& [name, at] : table.popup.buttons) {
        engine::Button* b = TextButton(name + "Button", c, name, at, {200, 72}, name == "Home" ? kSteel : kGreen);
        (name == "Home" ? p.Home : p.Replay) = b;
    }
    shade->SetActive(false);
    return economy;
}

}  // namespace content
