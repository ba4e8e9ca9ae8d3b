#include "content/tables/tables.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/files/content_files.h"
#include "engine/core/log.h"

using namespace game;

namespace content::tables {

namespace {

using nlohmann::json;

std::string& DirOverride() {
    static std::string d;
    return d;
}

struct Invalid {
    std::string field, problem;
};

std::vector<int> Ints(const json& doc, const char* key, size_t minSize, size_t maxSize, int lo, int hi) {
    auto it = doc.find(key);
    if (it == doc.end()) throw Invalid{key, "is missing"};
    if (!it->is_array()) throw Invalid{key, "must be a list"};
    if (it->size() < minSize || it->size() > maxSize)
        throw Invalid{key, minSize == maxSize ? fmt::format("must hold {} entries, not {}", minSize, it->size())
                                              : fmt::format("must hold {} to {} entries, not {}", minSize, maxSize,
                                                            it->size())};
    std::vector<int> out;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& v = (*it)[i];
        const std::string at = fmt::format("{}[{}]", key, i);
        if (!v.is_number_integer()) throw Invalid{at, "must be a whole number"};
        const long long n = v.get<long long>();
        if (n < lo || n > hi) throw Invalid{at, fmt::format("must be {} to {}, not {}", lo, hi, n)};
        out.push_back(int(n));
    }
    return out;
}

void Known(const json& obj, const std::string& path, std::initializer_list<const char*> keys) {
    if (!obj.is_object()) throw Invalid{path, "must be an object"};
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) throw Invalid{(path.empty() ? "" : path + ".") + it.key(), "is not a known field"};
    }
}
const json& Field(const json& obj, const std::string& path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) throw Invalid{(path.empty() ? "" : path + ".") + key, "is missing"};
    return *it;
}
int Int(const json& obj, const std::string& path, const char* key, int lo, int hi) {
    const json& v = Field(obj, path, key);
    const std::string at = path + "." + key;
    if (!v.is_number_integer()) throw Invalid{at, "must be a whole number"};
    const long long n = v.get<long long>();
    if (n < lo || n > hi) throw Invalid{at, fmt::format("must be {} to {}, not {}", lo, hi, n)};
    return int(n);
}
engine::Vec2 Point(const json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw Invalid{path, "must be [x, y]"};
    return {v[0].get<float>(), v[1].get<float>()};
}
std::vector<std::pair<std::string, engine::Vec2>> Places(const json& obj, const std::string& path,
                                                         std::initializer_list<const char*> names) {
    Known(obj, path, names);
    std::vector<std::pair<std::string, engine::Vec2>> out;
    for (const char* n : names) out.emplace_back(n, Point(Field(obj, path, n), path + "." + n));
    return out;
}

}  // namespace

void SetTableDirectory(std::string dir) { DirOverride() = std::move(dir); }

std::string TableDirectory() {
    if (!DirOverride().empty()) return DirOverride();
    if (const char* env = std::getenv("WW_TABLES_DIR"); env && *env) return env;
    return files::ContentPath("tables");
}

std::optional<std::string> ReadTableFile(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(TableDirectory()) / name;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        engine::LogError("table file {} cannot be read", file.string());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<Bonuses> ParseBonuses(std::string_view text, std::string* error) {
    json doc = json::parse(text, nullptr, false);
    try {
        if (doc.is_discarded()) throw Invalid{"(document)", "is not valid JSON"};
        if (!doc.is_object()) throw Invalid{"(document)", "must be an object"};
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "daily_rewards" && it.key() != "lucky_levels") throw Invalid{it.key(), "is not a known field"};
        Bonuses b;
        b.dailyRewards = Ints(doc, "daily_rewards", 7, 7, 0, 1000000);
        b.luckyLevels = Ints(doc, "lucky_levels", 0, 10, 1, 10);
        return b;
    } catch (const Invalid& e) {
        if (error) *error = "bonuses.json: " + e.field + ": " + e.problem;
        return std::nullopt;
    }
}

namespace {
// Reads and parses one table file; an empty table, logged with what that turns off, when it cannot.
template <class T>
T LoadTable(const char* file, std::optional<T> (*parse)(std::string_view, std::string*), const char* consequence) {
    auto text = ReadTableFile(file);
    if (!text) return T{};
    std::string error;
    if (auto t = parse(*text, &error)) return *t;
    engine::LogError("{}; {}", error, consequence);
    return T{};
}
}  // namespace

const Bonuses& BonusTables() {
    static const Bonuses tables = LoadTable("bonuses.json", ParseBonuses, "the daily and lucky-level bonuses are off");
    return tables;
}

std::optional<EconomyTable> ParseEconomy(std::string_view text, std::string* error) {
    constexpr int kBig = 100000000;
    json doc = json::parse(text, nullptr, false);
    try {
        if (doc.is_discarded()) throw Invalid{"(document)", "is not valid JSON"};
        Known(doc, "", {"levels", "xp_thresholds", "popup"});
        EconomyTable t;
        const json& levels = Field(doc, "", "levels");
        if (!levels.is_array() || levels.empty()) throw Invalid{"levels", "must be a list of at least one level"};
        for (size_t i = 0; i < levels.size(); ++i) {
            const json& l = levels[i];
            const std::string at = fmt::format("levels[{}]", i);
            Known(l, at, {"level", "gold", "cash", "score", "level_xp", "replay_coins", "replay_max", "waves",
                          "waves_count", "enemies"});
            Economy e;
            e.Level = Int(l, at, "level", int(i) + 1, int(i) + 1);  // in order, from 1
            LevelDesign& d = e.Leveldesign;
            d.Gold = Int(l, at, "gold", 0, kBig);
            d.Cash = Int(l, at, "cash", 0, kBig);
            d.Score = Int(l, at, "score", 0, kBig);
            d.LevelXP = Int(l, at, "level_xp", 0, kBig);
            d.ReplayCoins = Int(l, at, "replay_coins", 0, kBig);
            d.ReplayMax = Int(l, at, "replay_max", 0, kBig);
            d.NoOfWaves = Int(l, at, "waves", 0, 1000);
            d.WavesCount = Int(l, at, "waves_count", 0, 1000);
            const json& enemies = Field(l, at, "enemies");
            if (!enemies.is_array()) throw Invalid{at + ".enemies", "must be a list"};
            long long kill = 0;
            for (size_t k = 0; k < enemies.size(); ++k) {
                const json& en = enemies[k];
                const std::string eat = fmt::format("{}.enemies[{}]", at, k);
                Known(en, eat, {"name", "tag", "kill_reward", "count", "xp"});
                Enemy x;
                const json& name = Field(en, eat, "name");
                if (!name.is_string()) throw Invalid{eat + ".name", "must be text"};
                x.EnemyName = name.get<std::string>();
                x.EnemyTag = Int(en, eat, "tag", 0, kBig);
                x.killReward = Int(en, eat, "kill_reward", 0, kBig);
                x.CountPerLevel = Int(en, eat, "count", 0, 10000);
                x.XP = Int(en, eat, "xp", 0, 10000);
                kill += (long long)x.CountPerLevel * x.XP;
                e.enemy.push_back(std::move(x));
            }
            d.KillXP = int(kill);
            t.levels.push_back(std::move(e));
        }
        const json& th = Field(doc, "", "xp_thresholds");
        if (!th.is_array() || th.size() < 2) throw Invalid{"xp_thresholds", "must list at least levels 0 and 1"};
        for (size_t i = 0; i < th.size(); ++i) {
            const std::string at = fmt::format("xp_thresholds[{}]", i);
            if (!th[i].is_number_integer()) throw Invalid{at, "must be a whole number"};
            const long long n = th[i].get<long long>();
            // Level 0 is never reached (levels start at 1); every other threshold must be positive.
            if (n < (i == 0 ? 0 : 1) || n > kBig) throw Invalid{at, fmt::format("must be {} to {}, not {}", i == 0 ? 0 : 1, kBig, n)};
            t.xpThresholds.push_back(int(n));
        }
        const json& p = Field(doc, "", "popup");
        Known(p, "popup", {"title", "size", "texts", "buttons"});
        const json& title = Field(p, "popup", "title");
        if (!title.is_string()) throw Invalid{"popup.title", "must be text"};
        t.popup.title = title.get<std::string>();
        t.popup.size = Point(Field(p, "popup", "size"), "popup.size");
        t.popup.texts = Places(Field(p, "popup", "texts"), "popup.texts",
                               {"Coin", "Cash", "XP", "Level", "LevelNumber", "LevelBar", "XPBar"});
        t.popup.buttons = Places(Field(p, "popup", "buttons"), "popup.buttons", {"Home", "Replay"});
        return t;
    } catch (const Invalid& e) {
        if (error) *error = "economy.json: " + e.field + ": " + e.problem;
        return std::nullopt;
    }
}

const EconomyTable& EconomyTables() {
    static const EconomyTable table = LoadTable("economy.json", ParseEconomy, "the economy table is empty");
    return table;
}

}  // namespace content::tables
