#include "content/tables/tables.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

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

}  // namespace

void SetTableDirectory(std::string dir) { DirOverride() = std::move(dir); }

std::string TableDirectory() {
    if (!DirOverride().empty()) return DirOverride();
    if (const char* env = std::getenv("WW_TABLES_DIR"); env && *env) return env;
    std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
    std::error_code ec;
    if (std::filesystem::is_directory(here, ec)) return here.string();
    return "content/tables";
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

const Bonuses& BonusTables() {
    static const Bonuses tables = [] {
        auto text = ReadTableFile("bonuses.json");
        if (!text) return Bonuses{};
        std::string error;
        if (auto b = ParseBonuses(*text, &error)) return *b;
        engine::LogError("{}; the daily and lucky-level bonuses are off", error);
        return Bonuses{};
    }();
    return tables;
}

}  // namespace content::tables
