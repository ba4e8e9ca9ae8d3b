#include "content/scenes/economy_popup.h"

#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "engine/ui/kit.h"
#include "game/menu/economy_manager.h"

using namespace game;

namespace content {

namespace {
constexpr int kSortingOrder = 800;  // over the scene's screens, under the loading overlay and ads
}

EconomyManager* BuildEconomyManager() {
    namespace kit = engine::kit;
    const tables::EconomyTable& table = tables::EconomyTables();
    engine::GameObject* root = CreateCanvas("EconomyManager", kSortingOrder);
    auto* economy = root->AddComponent<EconomyManager>();
    economy->economymanager = table.levels;
    economy->LevelXPThreshold = table.xpThresholds;

    const kit::Popup popup = kit::AddPopup(root, "EconomyPopUp", {{0, 30}, table.popup.size},
                                           {.color = kit::Colour("card"), .backdrop = 0.6f});
    engine::GameObject* shade = popup.root;
    engine::GameObject* c = popup.window;
    c->name = "Card";
    kit::AddLabel(c, "Title", {{0, table.popup.size.y * 0.5f - 44}, {table.popup.size.x - 40, 56}},
                  {.text = table.popup.title, .color = kit::Colour("gold"), .fontSize = 40, .bold = true});
    PopUp& p = economy->popup;
    p.PopUpObject = shade;
    engine::Ref<engine::Text>* fields[] = {&p.Coin, &p.Cash, &p.XP, &p.Level, &p.LevelNumber, &p.LevelBar, &p.XPBar};
    for (size_t i = 0; i < table.popup.texts.size() && i < std::size(fields); ++i) {
        const auto& [name, at] = table.popup.texts[i];
        *fields[i] = kit::AddLabel(c, name, {at, {240, 44}}, {.text = "0", .fontSize = 30, .bold = true});
    }
    for (const auto& [name, at] : table.popup.buttons) {
        engine::Button* b = kit::AddButton(c, name + "Button", {at, {200, 72}},
                                           {.text = name, .color = kit::Colour(name == "Home" ? "steel" : "green"),
                                            .fontSize = 30, .bold = true, .clickSound = true});
        (name == "Home" ? p.Home : p.Replay) = b;
    }
    shade->SetActive(false);
    return economy;
}

}  // namespace content
