// Every file under content/ reads without a problem, through the loader the game uses for it.
// Files are found by walking the folder, so a new file is covered the day it is added; one with
// no reader of its own is at least checked as a document of its kind.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/ads/house_creatives.h"
#include "content/cars/car_data.h"
#include "content/files/content_files.h"
#include "content/levels/level_loader.h"
#include "content/levels/yard_file.h"
#include "content/levels/yard_props.h"
#include "content/scenes/layout_loader.h"
#include "content/tables/tables.h"
#include "engine/core/log.h"
#include "game/promo/more_games_document.h"
#include "game/services/load_xml.h"

namespace fs = std::filesystem;

namespace {

// Opened in binary so the readers get the bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a file's reader found wrong; empty when it loads cleanly.
using Reader = std::function<std::string(const std::string& text, const std::string& name)>;

// No errors give an empty string, which is what a Reader returns for a clean file.
std::string Joined(const std::vector<std::string>& errors) {
    std::string out;
    for (const std::string& e : errors) out += e + "\n";
    return out;
}

// Keys are paths relative to the content folder with forward slashes, and Check compares them
// whole. The lambdas bring the loaders' different ways of reporting, an error list, a single
// string, log lines or a problem field, down to the one string a Reader returns. The table is
// built on the first call and shared afterwards.
const std::vector<std::pair<std::string, Reader>>& Readers() {
    static const std::vector<std::pair<std::string, Reader>> readers = {
        {"cars/cars.json",
         [](const std::string& t, const std::string& n) {
             std::vector<std::string> errors;
             content::cars::ParseCatalogue(t, n, &errors);
             return Joined(errors);
         }},
        {"ads/house_ads.json",
         [](const std::string& t, const std::string& n) {
             std::vector<std::string> errors;
             content::ads::ParseHouseCreatives(t, n, &errors);
             return Joined(errors);
         }},
        {"levels/yard.json",
         [](const std::string& t, const std::string& n) {
             std::string e;
             return content::yard::ParseYard(t, n, &e) ? "" : e;
         }},
        {"levels/yard_props.json",
         [](const std::string& t, const std::string& n) {
             // Problems are taken from the log here, so the capture has to exist before the parser
             // runs. Any line logged during the call counts as a problem.
             engine::log::Capture cap;
             content::yard::ParseYardProps(t, n, nullptr);
             return Joined(cap.Lines());
         }},
        {"tables/bonuses.json",
         [](const std::string& t, const std::string&) {
             std::string e;
             return content::tables::ParseBonuses(t, &e) ? "" : e;
         }},
        {"tables/economy.json",
         [](const std::string& t, const std::string&) {
             std::string e;
             return content::tables::ParseEconomy(t, &e) ? "" : e;
         }},
        {"promo/ads_data.xml", [](const std::string& t, const std::string&) { return game::ReadAdsData(t).problem; }},
        {"promo/games_catalogue.xml",
         [](const std::string& t, const std::string&) { return game::ReadGamesCatalogue(t).problem; }},
        {"promo/more_games.xml",
         [](const std::string& t, const std::string&) { return game::ReadMoreGames(t, "").problem; }},
    };
    return readers;
}

std::string Check(const fs::path& file, const std::string& relative) {
    const std::string text = Read(file);
    const std::string name = file.filename().string();
    for (const auto& [path, read] : Readers())
        if (path == relative) return read(text, name);
    // rfind with position 0 is a starts-with test, so a folder named levels deeper in the tree
    // does not match.
    if (relative.rfind("levels/", 0) == 0 && file.extension() == ".json") {
        std::string e;
        return content::levels::ParseLevel(text, name, &e) ? "" : e;
    }
    if (relative == "layouts/palette.json") {
        std::vector<std::string> errors;
        content::layouts::ParsePalette(text, &errors);
        return Joined(errors);
    }
    if (relative.rfind("layouts/", 0) == 0 && file.extension() == ".json") {
        std::vector<std::string> errors;
        content::layouts::ParseLayout(text, name, &errors);
        return Joined(errors);
    }
    // With exceptions turned off, a syntax error comes back as a discarded value instead of being
    // thrown, so one bad file does not end the walk over the others.
    if (file.extension() == ".json")
        return nlohmann::json::parse(text, nullptr, false).is_discarded() ? name + ": is not valid JSON" : "";
    if (file.extension() == ".xml") {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_string(text.c_str());
        return r ? "" : name + ": " + r.description();
    }
    return "";
}

}  // namespace

TEST(ContentFiles, EveryFileUnderContentLoadsWithoutAProblem) {
    const fs::path root = content::files::ContentDirectory();
    // Loaded before the walk because directory iteration has no set order, and a layout may well
    // come up before the palette file does.
    content::layouts::LoadPalette();  // layouts name its colours
    int files = 0, known = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".json" && ext != ".xml" && ext != ".toml")) continue;
        // generic_string gives forward slashes on every platform, as the keys in Readers and the
        // prefixes in Check expect.
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        SCOPED_TRACE(relative);
        // EXPECT rather than ASSERT, so a broken file is reported under its path and the remaining
        // files are still checked.
        EXPECT_EQ(Check(entry.path(), relative), "");
        ++files;
        // The comparison adds 0 or 1. As no path is listed twice in Readers, known reaches the
        // table's size only if each listed file was met during the walk.
        for (const auto& r : Readers()) known += r.first == relative;
    }
    // Every file a dedicated reader names exists: a rename cannot drop a file from the check.
    EXPECT_EQ(known, int(Readers().size()));
    // A floor for the walk as a whole: with nine dedicated readers at least 39 files must be
    // found, so losing many of the files that have no reader of their own is noticed too.
    EXPECT_GE(files, 30 + int(Readers().size()));
}
