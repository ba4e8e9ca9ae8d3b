/*
 * Builds a canvas object carrying an EconomyManager, hands it the level and threshold tables, and
 * fills its popup's fields with the objects of the layout file, looked up by name. The popup is
 * hidden at the end, and the manager is returned to the caller.
 */
#include "content/scenes/economy_popup.h"

#include "content/scenes/layout_loader.h"
#include "content/tables/tables.h"
#include "engine/ui/kit.h"
#include "game/menu/economy_manager.h"

using namespace game;

namespace content {

namespace {
constexpr int kSortingOrder = 800;  // over the scene's screens, under the loading overlay and ads
}

EconomyManager* BuildEconomyManager() {
    const tables::EconomyTable& table = tables::EconomyTables();
    engine::GameObject* root = engine::kit::AddCanvas("EconomyManager", kSortingOrder);
    auto* economy = root->AddComponent<EconomyManager>();
    economy->economymanager = table.levels;
    economy->LevelXPThreshold = table.xpThresholds;

    layouts::Layout ui = layouts::BuildLayout("economy_popup", root);
    ui.Holder("EconomyPopUp")->name = "Card";
    // A reference, so the lines below fill the manager's own popup; a copy would be lost on
    // return.
    PopUp& p = economy->popup;
    p.PopUpObject = ui.Object("EconomyPopUp");
    p.Coin = ui.Get<engine::Text>("Coin");
    p.Cash = ui.Get<engine::Text>("Cash");
    p.XP = ui.Get<engine::Text>("XP");
    p.Level = ui.Get<engine::Text>("Level");
    p.LevelNumber = ui.Get<engine::Text>("LevelNumber");
    p.LevelBar = ui.Get<engine::Text>("LevelBar");
    p.XPBar = ui.Get<engine::Text>("XPBar");
    p.Home = ui.Get<engine::Button>("HomeButton");
    p.Replay = ui.Get<engine::Button>("ReplayButton");
    ui.Finish({});
    p.PopUpObject->SetActive(false);
    return economy;
}

}  // namespace content
