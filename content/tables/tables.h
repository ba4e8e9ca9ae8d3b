#pragma once
// Designer tables kept as JSON under content/tables/: the bonus amounts and lucky levels
// (bonuses.json) and the experience economy (economy.json).
//
// Each file is validated when read; a problem is logged with the file and field, and the table
// comes back empty, which turns its feature off rather than paying from a guess.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content::tables {

struct Bonuses {
    std::vector<int> dailyRewards;  // seven cash amounts, day 1 first; empty when unreadable
    std::vector<int> luckyLevels;   // level numbers in the order they are offered
};

// Where the files are read from: the directory set here, else $WW_TABLES_DIR, else this source
// folder (developer builds), else "content/tables" under the working directory.
void SetTableDirectory(std::string dir);
std::string TableDirectory();

// Parses one bonuses document; on failure returns nothing and sets `error` to "<file>: <field>: <problem>".
std::optional<Bonuses> ParseBonuses(std::string_view text, std::string* error);
// bonuses.json, read once per process (empty tables when it cannot be read, logged).
const Bonuses& BonusTables();

// Reads a whole file of the table directory; nothing (logged) when it cannot be read.
std::optional<std::string> ReadTableFile(const std::string& name);

}  // namespace content::tables
