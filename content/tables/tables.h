#pragma once
// Designer tables kept as JSON under content/tables/: the bonus amounts and lucky levels
// (bonuses.json) and the experience economy (economy.json).
//
// Each file is validated when read; a problem is logged with the file and field, and the table
// comes back empty, which turns its feature off rather than paying from a guess.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "game/menu/economy_manager.h"

namespace content::tables {

struct Bonuses {
    std::vector<int> dailyRewards;  // seven cash amounts, day 1 first; empty when unreadable
    std::vector<int> luckyLevels;   // level numbers in the order they are offered
};

// Where the files are read from: the directory set here ("" clears it), else the content folder's
// tables/ (content/files/content_files.h).
void SetTableDirectory(std::string dir);
std::string TableDirectory();

// Parses one bonuses document; on failure returns nothing and sets `error` to "<file>: <field>: <problem>".
std::optional<Bonuses> ParseBonuses(std::string_view text, std::string* error);
// bonuses.json, read once per process (empty tables when it cannot be read, logged).
const Bonuses& BonusTables();

// economy.json: the level table (each level's KillXP is the sum over its enemies of count times
// experience, so it has one source) and the experience thresholds by experience level. The result
// popup's layout is content/layouts/economy_popup.json.
struct EconomyTable {
    std::vector<game::Economy> levels;     // level 1 first
    std::vector<int> xpThresholds;   // index = experience level
};
std::optional<EconomyTable> ParseEconomy(std::string_view text, std::string* error);
// economy.json, read once per process (empty when it cannot be read, logged).
const EconomyTable& EconomyTables();

// Reads a whole file of the table directory; nothing (logged) when it cannot be read.
std::optional<std::string> ReadTableFile(const std::string& name);

}  // namespace content::tables
