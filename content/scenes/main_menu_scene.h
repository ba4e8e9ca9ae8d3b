#pragma once
namespace content {
// The menu scene: balances, Play with the mission modes, the level picker, the garage with its
// showroom, energy, settings, free cash, outbound links, quit confirmation and the loading screen.
void BuildMainMenuScene();
}
