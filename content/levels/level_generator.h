#pragma once
// Lays out a level from the yard's road network: the route to each bay and on to the customer,
// rings and stars along it, hurdles and traffic that grow with the mode and the level.
// The shipped level files were first written by it; a level whose file is missing or broken
// falls back to it, so every level stays playable.
#include "content/levels/level_data.h"

namespace content::levels {

// `tasks` (1 to 5) comes from the level's file: the files are the one source of it.
LevelData GenerateLevel(int mode, int level, int tasks);

// Rules a level must keep so a careful driver can finish it (the generator keeps them; hand
// edits are checked against them in the tests). Returns the broken rules, empty when fine.
std::vector<std::string> CheckLayout(const LevelData& level);

}  // namespace content::levels
