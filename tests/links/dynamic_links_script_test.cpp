// The menu's link receiver in the real "MainMenu" scene: which garage car a link shows.
#include "content/cars/car_catalogue.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/log.h"
#include "engine/platform/deep_links.h"
#include "game/core/pref_keys.h"
#include "game/menu/dynamic_links_script.h"
#include "game/menu/vehicle_selection.h"
#include "../menu/menu_fixture.h"

using namespace game;

using engine::GameObject;

namespace {

// Sends links through the service into a loaded menu and checks which panels and garage cars end
// up active. A link received before the menu exists waits in the service and arrives during the
// frames that LoadMenu runs; with the menu listening, Receive acts before it returns. The receiver
// takes one link per menu visit, so a test that needs another loads the scene again.
class MenuLinks : public MenuTest {
protected:
    // Relies on the base fixture having installed the service, as base constructors run before
    // this initialiser.
    MenuLinks() : links(*eng.FindService<engine::DeepLinkService>()) {}
    void LoadMenu(int garageCar = 0) {
        content::RegisterGameScenes(eng);
        eng.LoadSceneNow("MainMenu");
        // Set after the load but before the frames, so a held link meets a garage that already
        // stands at this car.
        Obj("VehicleSelectionUI")->GetComponent<VehicleSelection>()->Counter = garageCar;
        Frames(2);
    }
    // Finds inactive objects as well, which the checks on closed panels and hidden cars depend on.
    // An unknown name is recorded as a test failure.
    GameObject* Obj(const std::string& name) const {
        for (GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    // Which garage cars are active, by index.
    std::vector<int> ActiveCars() const {
        // Indexes start at 0 while links count cars from 1, so car_2 shows up here as 1.
        std::vector<int> on;
        for (int i = 0; i < content::CarCount(); ++i)
            if (Obj(content::CarName(i))->activeSelf()) on.push_back(i);
        return on;
    }
    bool GarageOpen() const { return Obj("VehicleSelectionUI")->activeSelf(); }

    engine::DeepLinkService& links;
    engine::log::Capture log;
};

TEST_F(MenuLinks, LinkThatOpenedTheGameShowsItsCarWhicheverCarTheGarageShowed) {
    // Nothing listens yet, so the link is held until the menu loads.
    links.Receive("wrenchway://garage?car_2", "command line");
    LoadMenu(3);
    EXPECT_TRUE(GarageOpen());
    EXPECT_FALSE(Obj("MainScreen")->activeSelf());  // the garage takes the whole view
    EXPECT_FALSE(Obj("MainCamera")->activeSelf());
    EXPECT_EQ(ActiveCars(), std::vector<int>{1});
    auto* garage = engine::FindObjectOfType<VehicleSelection>();
    EXPECT_EQ(garage->Counter, 3);  // the garage's own state is not touched
    // The saved choice also stays at 3, although the car on view is index 1: a link shows a car
    // without selecting it.
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::SelectedVehicle), 3);
    EXPECT_TRUE(log.Contains("deep link: ?car_2 -> vehicle panel, vehicle 2"));
    EXPECT_FALSE(DynamicLinksScript::instance->listening());

    // The next link in the same menu visit does nothing.
    links.Receive("wrenchway://garage?car_4", "socket");
    Frames(1);
    EXPECT_EQ(ActiveCars(), std::vector<int>{1});
    EXPECT_TRUE(log.Contains("deep link: ?car_4 -> ignored, nothing is listening"));
    // Back leads to the level panel, as it would for a player who had come through the menu.
    ASSERT_TRUE(engine::UIEventSystem::Click(*Obj("GarageBackButton")));
    EXPECT_FALSE(GarageOpen());
    EXPECT_TRUE(Obj("LevelPanel")->activeSelf());
    EXPECT_TRUE(Obj("MainCamera")->activeSelf());

    // A new menu listens again.
    eng.LoadSceneNow("MainMenu");
    Frames(2);
    EXPECT_FALSE(GarageOpen());
    links.Receive("wrenchway://x/y?car_4", "socket");
    // No frame is needed in between, unlike for the held link at the start of this test.
    EXPECT_TRUE(GarageOpen());
    EXPECT_EQ(ActiveCars(), std::vector<int>{3});
}

TEST_F(MenuLinks, OnlyExactQueriesAct) {
    // Registers the scenes once; the loop below then only has to load the menu again.
    LoadMenu();
    struct Row {
        const char* link;
        bool garage;
        int car;  // -1: the cars stay as they were
    };
    // Host and path play no part, but the query has to match as a whole and in its letter case.
    // car_0 and car_5 lie just outside the accepted numbers 1 to 4.
    const Row rows[] = {
        {"wrenchway://garage?car_1", true, 0},
        {"wrenchway://garage?car_3", true, 2},
        {"wrenchway://anything/at/all?car_4", true, 3},
        {"wrenchway://garage?unlock_all", true, 0},  // the garage shows its own first car
        {"wrenchway://garage?CAR_2", false, -1},
        {"wrenchway://garage?car_2&from=mail", false, -1},
        {"wrenchway://garage?car_5", false, -1},
        {"wrenchway://garage?car_0", false, -1},
        {"wrenchway://garage", false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        // Each row needs a fresh menu, because even a link that matches nothing uses up the
        // receiver.
        eng.LoadSceneNow("MainMenu");
        Frames(2);
        // Taken after the reload, so the rows with -1 compare against this visit's own starting
        // cars.
        const std::vector<int> before = ActiveCars();
        ASSERT_TRUE(DynamicLinksScript::instance->listening());
        links.Receive(r.link, "socket");
        EXPECT_EQ(GarageOpen(), r.garage);
        EXPECT_EQ(ActiveCars(), r.car < 0 ? before : std::vector<int>{r.car});
        EXPECT_FALSE(DynamicLinksScript::instance->listening());  // consumed, matched or not
    }
}

TEST_F(MenuLinks, WithNoVehiclesACarLinkChangesNothing) {
    // Built from bare objects without the menu scene, so the garage has no vehicles. The panel
    // starts inactive, so that opening it by mistake would show.
    GameObject* panel = engine::CreateObject("Panel");
    panel->SetActive(false);
    auto* garage = engine::CreateObject("Garage")->AddComponent<VehicleSelection>();
    auto* receiver = engine::CreateObject("Links")->AddComponent<DynamicLinksScript>();
    receiver->LevelSelectionUi = panel;
    receiver->Vc = garage;
    Frames(1);
    links.Receive("wrenchway://garage?car_1", "socket");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(log.Contains("deep link: ?car_1 -> nothing, the garage has no vehicles"));
}

}  // namespace
