// A designer's edit to a copy of the content folder shows in the running scenes, with no
// rebuild: the game reads the folder named by $WW_CONTENT_DIR when it starts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/cars/car_catalogue.h"
#include "content/cars/car_data.h"
#include "content/levels/level_loader.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/menu/level_selection.h"
#include "tests/mission/mission_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
}
void WriteJson(const fs::path& p, const json& j) { std::ofstream(p) << j.dump(1); }

class ContentCopy : public MissionTest {
protected:
    ContentCopy() {
        copy = dataDir / "content";
        fs::copy(fs::path(WW_SOURCE_DIR) / "content", copy, fs::copy_options::recursive);
    }
    ~ContentCopy() override {
        ::unsetenv("WW_CONTENT_DIR");
        content::cars::ClearCarCache();
        content::levels::ClearLevelCache();
    }
    // What the game does at its next start: read the folder named by the environment.
    void StartFromCopy() {
        ::setenv("WW_CONTENT_DIR", copy.c_str(), 1);
        content::cars::ClearCarCache();
        content::levels::ClearLevelCache();
    }
    engine::GameObject* Obj(const std::string& name) const {
        for (engine::GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    bool Click(const std::string& name) {
        engine::GameObject* o = Obj(name);
        return o && engine::UIEventSystem::Click(*o);
    }
    // From the main menu through the first level of the easy mode to the garage, as a player goes;
    // `onLevel` runs while the level picker shows level 1.
    void OpenGarage(const std::function<void()>& onLevel = {}) {
        eng.LoadSceneNow(content::kMainMenuScene);
        Frames(1);
        ASSERT_TRUE(Click("PlayButton"));
        Frames(30);
        ASSERT_TRUE(Click("EasyModeButton"));
        Frames(30);
        ASSERT_TRUE(Click("LevelButton1"));
        if (onLevel) onLevel();
        ASSERT_TRUE(Click("LevelPlayButton"));
        Frames(2);
    }
    int ShownTaskMarkers() const {
        int n = 0;
        for (int i = 1; i <= 5; ++i) n += Obj("TaskMarker" + std::to_string(i))->activeInHierarchy() ? 1 : 0;
        return n;
    }
    fs::path copy;
};

}  // namespace

TEST_F(ContentCopy, PriceGripAndTaskCountEditedInTheFilesShowInTheGarageAndTheMission) {
    json cars = ReadJson(copy / "cars/cars.json");
    cars["cars"][1]["price"] = 6500;
    cars["cars"][0]["handling"]["grip"] = 1.3;
    WriteJson(copy / "cars/cars.json", cars);
    // Level 1 of mode 1 becomes a two-bay job: the layout of level 2, which starts at the same gate.
    json level = ReadJson(copy / "levels/mode1_level02.json");
    level["level"] = 1;
    ASSERT_EQ(level["tasks"], 2);
    WriteJson(copy / "levels/mode1_level01.json", level);
    StartFromCopy();

    ASSERT_NO_FATAL_FAILURE(OpenGarage([&] { EXPECT_EQ(ShownTaskMarkers(), 2); }));
    ASSERT_TRUE(Click("VehicleButton1"));
    EXPECT_EQ(Obj("VehiclePrice")->GetComponent<engine::Text>()->text, "6500");
    engine::Prefs::SetInt(game::PrefKeys::TotalCash, 6500);
    ASSERT_TRUE(Click("BuyVehicleButton"));
    ASSERT_TRUE(Click("PurchaseYesButton"));
    EXPECT_EQ(game::Constants::GetTotalCash(), 0);

    StartMission(1, 1);
    ASSERT_NE(currentLevel, nullptr);
    EXPECT_EQ(currentLevel->TotalNoTask, 2);
    const auto* vc = manager->CarsList[0]->GetComponent<game::VehicleControl>();
    const float mass = float(cars["cars"][0]["handling"]["mass"]);
    EXPECT_FLOAT_EQ(vc->carSetting.stiffness, 1.3f * (mass / 4.0f) * 9.81f * 1.5f / 7500.0f);
}

TEST_F(ContentCopy, ABrokenCarEntryLeavesTheGarageAndTheMissionWhole) {
    json cars = ReadJson(copy / "cars/cars.json");
    cars["cars"][0]["wheels"].erase("radius");
    WriteJson(copy / "cars/cars.json", cars);
    StartFromCopy();
    engine::log::Capture cap;

    eng.LoadSceneNow(content::kMainMenuScene);
    Frames(2);
    EXPECT_TRUE(cap.Contains("car catalogue: cars.json: cars[0].wheels.radius: is missing"));
    for (int i = 0; i < content::CarCount(); ++i) EXPECT_NE(Obj("VehicleButton" + std::to_string(i)), nullptr);

    StartMission(1, 1);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->name, "Hatchback");  // its name, on the saloon's body and handling
    Frames(60);
    EXPECT_GT(car->transform.position().y, 0.0f);
}

TEST_F(ContentCopy, AMovedPropAndASixthCarShowWithASaveFromFiveCarsKept) {
    json props = ReadJson(copy / "levels/yard_props.json");
    for (json& p : props["bay_props"])
        if (p["name"] == "ToolChest") p["at"] = {3.8, 0.6, 3};  // to the back of the engine bay
    WriteJson(copy / "levels/yard_props.json", props);
    json cars = ReadJson(copy / "cars/cars.json");
    json van = cars["cars"][1];
    van["name"] = "Van";
    van["price"] = 12000;
    cars["cars"].push_back(van);
    WriteJson(copy / "cars/cars.json", cars);
    // A save made with five cars: the pickup bought and chosen.
    for (int i = 0; i < 5; ++i) engine::Prefs::SetInt(game::PrefKeys::Vehicle(i), i == 0 || i == 2 ? 1 : 0);
    engine::Prefs::SetInt(game::PrefKeys::SelectedVehicle, 2);
    StartFromCopy();

    ASSERT_NO_FATAL_FAILURE(OpenGarage());
    EXPECT_FALSE(Obj("VehicleLowerLock2")->activeSelf());
    EXPECT_TRUE(Obj("VehicleLowerLock5")->activeSelf());
    ASSERT_TRUE(Click("VehicleButton5"));
    EXPECT_EQ(Obj("VehiclePrice")->GetComponent<engine::Text>()->text, "12000");
    EXPECT_TRUE(Obj("CenterLock")->activeSelf());
    ASSERT_TRUE(Click("VehicleButton2"));
    EXPECT_EQ(engine::Prefs::GetInt(game::PrefKeys::Vehicle(2), 0), 1);

    StartMission(1, 1);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(manager->CarsList.size(), 6u);
    EXPECT_EQ(car->name, "Pickup");
    const engine::Vec3 chest = Obj("ToolChest")->transform.position();
    EXPECT_NEAR(chest.x, 23.8f, 1e-4f);
    EXPECT_NEAR(chest.z, 28.0f, 1e-4f);
}
