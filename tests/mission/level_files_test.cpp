/*
 * Tests how level files are read: the shipped ones must load and obey the layout rules, faulty
 * ones must be reported by file and field, and unusable ones must be replaced by a generated
 * layout. The level directory and the cache are shared by the process, so tests that redirect them
 * set them back before they end. Captured log lines show which files were tried and why one was
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "content/levels/level_generator.h"
#include "content/levels/level_loader.h"
#include "content/levels/yard.h"
#include "engine/core/log.h"

using namespace content::levels;

namespace {
// This is the source tree itself, not a copy, so the disabled test below overwrites the shipped
// files.
std::string SourceLevels() { return std::string(WW_SOURCE_DIR) + "/content/levels"; }
}  // namespace

// Rewrites the shipped files from the generator. Run by hand after changing the generator:
//   test_mission --gtest_also_run_disabled_tests --gtest_filter='*WriteLevelFiles*'
TEST(LevelFiles, DISABLED_WriteLevelFiles) {
    for (int m = 1; m <= 3; ++m)
        for (int l = 1; l <= 10; ++l) {
            // Loaded before the stream is opened, because opening an ofstream empties the file it
            // names.
            const int tasks = LoadLevel(m, l).tasks;  // the count stays the file's
            std::ofstream out(SourceLevels() + "/" + LevelFileName(m, l));
            out << ToJson(GenerateLevel(m, l, tasks));
        }
}

TEST(LevelFiles, EveryShippedLevelLoadsAndKeepsTheLayoutRules) {
    SetLevelDirectory(SourceLevels());
    engine::log::Capture cap;
    for (int m = 1; m <= 3; ++m)
        for (int l = 1; l <= 10; ++l) {
            SCOPED_TRACE(LevelFileName(m, l));
            LevelData lv = LoadLevel(m, l);
            // A level that fell back to the built-in layout would have "generated" as its source,
            // so this proves the file was used.
            EXPECT_EQ(lv.source, LevelFileName(m, l));
            EXPECT_EQ(lv.mode, m);
            EXPECT_EQ(lv.level, l);
            EXPECT_GE(lv.stars.size(), 1u);
            EXPECT_FALSE(lv.rings.empty());
            EXPECT_FALSE(lv.traffic.empty());
            // Each broken rule is added as its own failure, so one run lists them all for every
            // level.
            for (const std::string& rule : CheckLayout(lv)) ADD_FAILURE() << rule;
        }
    EXPECT_EQ(cap.Count("level file"), 0);
    SetLevelDirectory("");
}

namespace {
// A small valid level to break one field at a time.
nlohmann::json ValidDoc() {
    // The route holds one leg more than there are tasks: two tasks, three legs. Each call parses a
    // new document, so what one case breaks does not reach the next.
    return nlohmann::json::parse(R"({
      "mode": 1, "level": 2, "tasks": 2,
      "route": [[[-65, -52.5], [-45, -52.5], [-45, -25]],
                [[-45, -25], [-45, 0]],
                [[45, 25], [45, 0]]],
      "rings": [{"position": [-55, -52.5], "yaw": 90}],
      "stars": [[-45, -10]],
      "hurdles": [{"kind": "cone", "position": [-50, -55], "yaw": 0}],
      "traffic": [{"path": [[0, 0], [10, 0]], "speed": 4, "start": 0, "loop": true}],
      "delivery": {"position": [-10, -61], "yaw": 180}
    })");
}
}  // namespace

TEST(LevelFiles, ErrorsNameTheFileAndTheField) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> breakIt;
        // Only the beginning of the expected error; the rest, such as the list of allowed hurdle
        // kinds, may change freely.
        const char* message;
    };
    // Each row changes one field, but the error can name another: with tasks set to 1, which is in
    // range, the three legs of the route become the fault because two are wanted. With 6 the range
    // check on tasks answers first.
    const Case cases[] = {
        {"missing field", [](auto& j) { j.erase("tasks"); }, "mode1_level02.json: tasks: is missing"},
        {"task count out of range", [](auto& j) { j["tasks"] = 6; }, "mode1_level02.json: tasks: must be 1 to 5, not 6"},
        {"wrong number of legs", [](auto& j) { j["tasks"] = 1; }, "mode1_level02.json: route: must hold 2 entries, not 3"},
        {"point not a pair", [](auto& j) { j["route"][1][0] = {1}; }, "mode1_level02.json: route[1][0]: must be [x, z]"},
        {"point outside the yard", [](auto& j) { j["route"][0][1][0] = 500; },
         "mode1_level02.json: route[0][1][0]: must be -92 to 92, not 500"},
        {"too many stars", [](auto& j) { j["stars"] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}}; },
         "mode1_level02.json: stars: must hold 1 to 3 entries, not 4"},
        {"unknown hurdle", [](auto& j) { j["hurdles"][0]["kind"] = "tree"; },
         "mode1_level02.json: hurdles[0].kind: must be one of"},
        {"typo in a field name", [](auto& j) { j["rings"][0]["yaww"] = 1; }, "mode1_level02.json: rings[0].yaww: is not a known field"},
        {"file of another level", [](auto& j) { j["mode"] = 2; }, "mode1_level02.json: mode: is 2 but the file is for mode 1"},
        {"traffic standing still", [](auto& j) { j["traffic"][0]["speed"] = 0; },
         "mode1_level02.json: traffic[0].speed: must be 0.5 to 20, not 0"},
        {"not a number", [](auto& j) { j["delivery"]["yaw"] = "south"; }, "mode1_level02.json: delivery.yaw: must be a number"},
    };
    std::string error;
    // The unbroken document has to pass, or the failures below would prove nothing about the field
    // each case changes.
    ASSERT_TRUE(ParseLevel(ValidDoc().dump(), "mode1_level02.json", &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json doc = ValidDoc();
        c.breakIt(doc);
        error.clear();
        EXPECT_FALSE(ParseLevel(doc.dump(), "mode1_level02.json", &error));
        // Finding the message at position 0 means the error starts with it.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // Text cut short has no field to blame, so the error says (document) in its place.
    EXPECT_FALSE(ParseLevel("{\"mode\": 1,", "mode1_level02.json", &error));
    EXPECT_EQ(error, "mode1_level02.json: (document): is not valid JSON");
}

TEST(LevelFiles, MissingOrBrokenFileFallsBackToTheBuiltInLayout) {
    namespace fs = std::filesystem;
    // Four kinds of trouble are set up: JSON cut short, valid JSON with a bad route, a file that
    // is not there, and a folder bearing a level file's name.
    fs::path dir = fs::temp_directory_path() / "ww_levels_fallback";
    fs::create_directories(dir);
    std::ofstream(dir / "mode2_level04.json") << "[1, 2";
    std::ofstream(dir / "mode2_level06.json") << R"({"mode": 2, "level": 6, "tasks": 3, "route": "lost"})";
    fs::create_directories(dir / "mode1_level05.json");
    SetLevelDirectory(dir.string());
    engine::log::Capture cap;
    LevelData broken = LoadLevel(2, 4);
    LevelData counted = LoadLevel(2, 6);
    LevelData missing = LoadLevel(3, 9);
    LevelData folder = LoadLevel(1, 5);
    // The four levels were loaded by value, so the directory can be reset and deleted before they
    // are checked.
    SetLevelDirectory("");
    fs::remove_all(dir);

    EXPECT_TRUE(cap.Contains("level file rejected: mode2_level04.json: (document): is not valid JSON"));
    EXPECT_TRUE(cap.Contains("mode2_level06.json: route: must be a list"));
    EXPECT_TRUE(cap.Contains("mode3_level09.json cannot be read"));
    EXPECT_TRUE(cap.Contains("mode1_level05.json is a folder, not a file"));
    // The folder must be recognised before any parsing, not reported as bad JSON.
    EXPECT_FALSE(cap.Contains("mode1_level05.json: (document)"));
    EXPECT_EQ(folder.source, "generated");
    EXPECT_EQ(broken.source, "generated");
    // The count is the file's when it still names one, else the shortest job.
    EXPECT_EQ(counted.tasks, 3);
    EXPECT_EQ(broken.tasks, 1);
    EXPECT_EQ(missing.tasks, 1);
    for (const LevelData* lv : {&broken, &counted, &missing}) EXPECT_TRUE(CheckLayout(*lv).empty());
}

TEST(LevelFiles, OneLevelIsReadAloneAndKeptForTheWholeList) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ww_levels_one";
    // Files left by an interrupted run would change the count of unreadable levels below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(SourceLevels() + "/mode2_level03.json", dir / "mode2_level03.json");
    SetLevelDirectory(dir.string());
    // Levels cached by earlier tests would otherwise be returned without reading the new
    // directory.
    ClearLevelCache();
    engine::log::Capture cap;

    const LevelData* one = FindLevel(2, 3);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->source, "mode2_level03.json");
    EXPECT_EQ(cap.Count("level file"), 0) << "only the asked-for file is read";
    // One step outside each end of modes 1 to 3 and levels 1 to 10 gives null.
    for (auto [mode, level] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 11}}) EXPECT_EQ(FindLevel(mode, level), nullptr);

    const std::vector<LevelData>& all = AllLevels();
    // The index is (mode - 1) * 10 + (level - 1), so mode 2 level 3 is 12 and mode 3 level 10 is
    // 29. Equal addresses mean that filling the list did not move or reload the level found first.
    EXPECT_EQ(&all[12], one) << "the list holds the level already read";
    // Only one of the 30 files exists here, and each of the others is reported once.
    EXPECT_EQ(cap.Count("cannot be read"), 29);
    EXPECT_EQ(FindLevel(3, 10), &all[29]);

    // Keeps levels read from the temporary directory out of later tests.
    ClearLevelCache();
    SetLevelDirectory("");
    fs::remove_all(dir);
}
