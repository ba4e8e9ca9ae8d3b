#pragma once
namespace game {
class EconomyManager;
}

namespace content {

// The experience economy: its own canvas object carrying the EconomyManager, filled from
// content/tables/economy.json, with the result popup from content/layouts/economy_popup.json (hidden).
// Nothing in the game's flow places it; whoever wants it calls this while building a scene.
game::EconomyManager* BuildEconomyManager();

}  // namespace content
