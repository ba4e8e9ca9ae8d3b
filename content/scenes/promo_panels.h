#pragma once
// The cross-promotion screens: the games catalogue panel behind the main menu's "More games"
// button, the menu's strip of the publisher's games with the featured-game button, and the
// persistent more-games loader with its interstitial and banner templates.
#include "engine/core/object.h"

namespace content {

// The persistent more-games loader (the first one of the run stays, later ones stand down).
engine::GameObject* CreateMoreGamesLoader();

// The main menu's promotion controls on `canvas`, the buttons on `mainScreen`.
void BuildPromoPanels(engine::GameObject* canvas, engine::GameObject* mainScreen);

}  // namespace content
