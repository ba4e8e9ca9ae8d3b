/*
 * Turns two JSON files into typed tables: the bonuses, and the economy with its levels and XP
 * thresholds. The parsers check values as they copy them and work on text alone, so they can be
 * called without a file; the accessors go through LoadTable, which reads, parses and falls back to
 * an empty table. Each accessor loads on its first call and keeps the result, so the folder must
 * be set before that.
 */
#include "content/tables/tables.h"

#include <nlohmann/json.hpp>

#include "content/files/content_files.h"
#include "engine/core/log.h"

using namespace game;

namespace content::tables {

namespace {

using files::Invalid;
using nlohmann::json;
namespace r = files::json_read;

// minSize and maxSize limit the list's length, lo and hi each number, both ends included. Every
// number is checked under its own indexed name, so an error can point at the entry.
std::vector<int> Ints(const json& doc, const char* key, size_t minSize, size_t maxSize, int lo, int hi) {
    const json& list = r::Array(r::Field(doc, "", key), key, minSize, maxSize);
    std::vector<int> out;
    for (size_t i = 0; i < list.size(); ++i) out.push_back(r::Int(list[i], r::Index(key, i), lo, hi));
    return out;
}

}  // namespace

void SetTableDirectory(std::string dir) { files::SetFolder("tables", std::move(dir)); }
std::string TableDirectory() { return files::FolderPath("tables"); }

std::optional<std::string> ReadTableFile(const std::string& name) {
    std::string error;
    auto text = files::ReadFolderFile("tables", name, &error);
    if (!text) engine::LogError("table file {}", error);
    return text;
}

std::optional<Bonuses> ParseBonuses(std::string_view text, std::string* error) {
    return files::ParseDocument<Bonuses>(std::string(text), "bonuses.json", error, [](const json& doc) {
        r::Object(doc, "", {"daily_rewards", "lucky_levels"});
        Bonuses b;
        // Exactly seven rewards are required, while the lucky levels may be an empty list or up to
        // ten numbers from 1 to 10.
        b.dailyRewards = Ints(doc, "daily_rewards", 7, 7, 0, 1000000);
        b.luckyLevels = Ints(doc, "lucky_levels", 0, 10, 1, 10);
        return b;
    });
}

namespace {
// Reads and parses one table file; an empty table, logged with what that turns off, when it cannot.
template <class T>
T LoadTable(const char* file, std::optional<T> (*parse)(std::string_view, std::string*), const char* consequence) {
    auto text = ReadTableFile(file);
    // ReadTableFile has already logged why, so nothing more is logged here.
    if (!text) return T{};
    std::string error;
    if (auto t = parse(*text, &error)) return *t;
    engine::LogError("{}; {}", error, consequence);
    return T{};
}
}  // namespace

const Bonuses& BonusTables() {
    // A local static is initialized once, even when threads race for the first call. A failed load
    // is kept too: the empty table stays until the program ends, with no retry.
    static const Bonuses tables = LoadTable("bonuses.json", ParseBonuses, "the daily and lucky-level bonuses are off");
    return tables;
}

std::optional<EconomyTable> ParseEconomy(std::string_view text, std::string* error) {
    constexpr int kBig = 100000000;
    return files::ParseDocument<EconomyTable>(std::string(text), "economy.json", error, [](const json& doc) {
        r::Object(doc, "", {"levels", "xp_thresholds"});
        EconomyTable t;
        const json& levels = r::Field(doc, "", "levels");
        if (!levels.is_array() || levels.empty()) throw Invalid{"levels", "must be a list of at least one level"};
        for (size_t i = 0; i < levels.size(); ++i) {
            const json& l = levels[i];
            const std::string at = r::Index("levels", i);
            r::Object(l, at, {"level", "gold", "cash", "score", "level_xp", "replay_coins", "replay_max", "waves",
                              "waves_count", "enemies"});
            Economy e;
            // The lower and upper limits are equal, so the third entry must say level 3. That
            // keeps the entry for level n at index n - 1 of levels.
            e.Level = r::IntField(l, at, "level", int(i) + 1, int(i) + 1);  // in order, from 1
            LevelDesign& d = e.Leveldesign;
            d.Gold = r::IntField(l, at, "gold", 0, kBig);
            d.Cash = r::IntField(l, at, "cash", 0, kBig);
            d.Score = r::IntField(l, at, "score", 0, kBig);
            d.LevelXP = r::IntField(l, at, "level_xp", 0, kBig);
            d.ReplayCoins = r::IntField(l, at, "replay_coins", 0, kBig);
            d.ReplayMax = r::IntField(l, at, "replay_max", 0, kBig);
            d.NoOfWaves = r::IntField(l, at, "waves", 0, 1000);
            d.WavesCount = r::IntField(l, at, "waves_count", 0, 1000);
            const std::string enemiesAt = r::Join(at, "enemies");
            const json& enemies = r::Array(r::Field(l, at, "enemies"), enemiesAt, 0, 10000);
            long long kill = 0;
            for (size_t k = 0; k < enemies.size(); ++k) {
                const json& en = enemies[k];
                const std::string eat = r::Index(enemiesAt, k);
                r::Object(en, eat, {"name", "tag", "kill_reward", "count", "xp"});
                Enemy x;
                x.EnemyName = r::TextField(en, eat, "name");
                x.EnemyTag = r::IntField(en, eat, "tag", 0, kBig);
                x.killReward = r::IntField(en, eat, "kill_reward", 0, kBig);
                x.CountPerLevel = r::IntField(en, eat, "count", 0, 10000);
                x.XP = r::IntField(en, eat, "xp", 0, 10000);
                // KillXP is not read from the file but summed here: 5 enemies of 20 XP and 2 of 50
                // give 5 * 20 + 2 * 50 = 200.
                kill += (long long)x.CountPerLevel * x.XP;
                e.enemy.push_back(std::move(x));
            }
            d.KillXP = int(kill);
            t.levels.push_back(std::move(e));
        }
        const json& th = r::Field(doc, "", "xp_thresholds");
        if (!th.is_array() || th.size() < 2) throw Invalid{"xp_thresholds", "must list at least levels 0 and 1"};
        for (size_t i = 0; i < th.size(); ++i)
            // Level 0 is never reached (levels start at 1); every other threshold must be positive.
            t.xpThresholds.push_back(r::Int(th[i], r::Index("xp_thresholds", i), i == 0 ? 0 : 1, kBig));
        return t;
    });
}

// After a successful load there is at least one level and two thresholds, but after a failure both
// lists are empty, so check the size before indexing.
const EconomyTable& EconomyTables() {
    static const EconomyTable table = LoadTable("economy.json", ParseEconomy, "the economy table is empty");
    return table;
}

}  // namespace content::tables
