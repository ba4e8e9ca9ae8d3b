#pragma once
// Links on the command line and hand-overs between two starts of the game.
#include <filesystem>

#include "app/options.h"
#include "engine/core/engine.h"

namespace wrenchway {

// When the command line carries a valid link and a game with the same data folder is running,
// gives it the link and returns true: this start has nothing more to do (exit 0). Runs before
// anything else of the start touches the data folder.
bool HandOverLinkToRunningGame(const AppOptions& opt, const std::filesystem::path& dataDir);

// Installs the link service of this game: it listens for links from later starts (raising the
// window when one arrives) and holds the command-line link until the menu listens.
void StartDeepLinks(engine::Engine& eng, const AppOptions& opt, const std::filesystem::path& dataDir);

}  // namespace wrenchway
