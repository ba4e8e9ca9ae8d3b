/*
 * Drives the garage screen, its purchase popup and the menu's decorative car by calling their
 * handlers directly, then checks what the scene shows against what is left in the stored
 * preferences. Every garage test calls OpenGarage() first, since that fills the screen and writes
 * the starting ownership and selection. Buying takes two steps: a buy handler opens the popup in a
 * confirmation or a warning state, and one of the popup's own buttons then closes it. Cash,
 * ownership, selected vehicle and selected colour all live in the preferences, so the tests set up
 * a case by writing there.
 */
#include "game/core/constants.h"
#include "game/menu/car_color_change.h"
#include "game/core/pref_keys.h"
#include "garage_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

TEST_F(GarageTest, FreshInstallOwnsVehicleZeroOnlyAndShowingWritesTheSelection) {
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::Vehicle(0)));  // nothing written before the garage opens
    OpenGarage();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Vehicle(0)), 1);
    EXPECT_EQ(Shown(), 0);
    // The default of -1 tells a selection stored as 0 from one that was never written.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicle, -1), 0);
    EXPECT_FALSE(garage->vehicle_CenterLock->activeSelf());
    EXPECT_TRUE(Interactable(garage->continueBtn));
    EXPECT_EQ(garage->vehicleBuy_txt->text, "5000");
    for (int i = 0; i < kVehicles; ++i) {
        EXPECT_EQ(garage->vehicle_LowerLockList[size_t(i)]->activeSelf(), i != 0) << i;
        EXPECT_EQ(garage->StatsList[size_t(i)]->activeSelf(), i == 0) << i;
    }
    // Unlike vehicle 0, no colour is owned at the start: all of them show a buy button and none
    // can be picked.
    for (int c = 0; c < kColors; ++c) {
        EXPECT_TRUE(garage->ColorBtnList[size_t(c)]->activeSelf()) << c;
        EXPECT_FALSE(Interactable(garage->ColorList[size_t(c)])) << c;
    }

    garage->DirectVehicleShow(3);  // a locked one is shown, and selected, all the same
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicle), 3);
    EXPECT_TRUE(garage->vehicle_CenterLock->activeSelf());
    EXPECT_FALSE(Interactable(garage->continueBtn));
    EXPECT_EQ(garage->vehicleBuy_txt->text, "8000");
    EXPECT_TRUE(garage->StatsList[3]->activeSelf());
    EXPECT_FALSE(garage->StatsList[0]->activeSelf());
}

TEST_F(GarageTest, ArrowsWrapAroundAndOnlyExactLeftStepsBack) {
    OpenGarage();
    // Starting from 0, "Left" wraps to 4, the last of five vehicles. Any other string steps
    // forward: "left" goes from 0 to 1 and "" from 1 to 2.
    struct Step {
        const char* arrow;
        int expected;
    } steps[] = {{"Left", 4}, {"Right", 0}, {"Right", 1}, {"Left", 0}, {"left", 1}, {"", 2},
                 {"Right", 3}, {"Right", 4}, {"Right", 0}};
    // Read after opening, so only the arrows count: each press must add exactly one click, a
    // wrapping one too.
    int clicks = Clicks();
    for (const auto& s : steps) {
        garage->ArrowBtnClicked(s.arrow);
        EXPECT_EQ(Shown(), s.expected) << "after \"" << s.arrow << "\"";
        EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicle), s.expected);
        EXPECT_EQ(Clicks(), ++clicks);
    }
    garage->DirectVehicleShow(7);  // no such vehicle: stays where it is
    EXPECT_EQ(Shown(), 0);
}

// Vehicles and colours pass the same affordability test: buying at the exact balance leaves 0,
// one short shows the warning and charges nothing.
TEST_F(GarageTest, PurchasesNeedTheFullPriceForVehiclesAndColours) {
    OpenGarage();
    // Rows are independent, as the balance is written afresh for each. Exact-balance rows pin a
    // price (6000 for vehicle 1, 3000 for colour 4), while the others give it by difference: 20000
    // - 13000 = 7000 for vehicle 2 and 5000 - 1500 = 3500 for colour 5.
    struct Case {
        bool vehicle;
        int index, balance;
        bool bought;
        int balanceAfter;
    } cases[] = {
        {true, 1, 6000, true, 0},
        {true, 4, 9999, false, 9999},
        {true, 2, 20000, true, 13000},
        {false, 4, 3000, true, 0},
        {false, 4, 1200, false, 1200},  // dearer than the balance: refused, not sold for 1200
        {false, 0, 999, false, 999},
        {false, 5, 5000, true, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.vehicle ? "vehicle " : "colour ") + std::to_string(c.index) + " with " +
                     std::to_string(c.balance));
        Prefs::SetInt(PrefKeys::TotalCash, c.balance);
        const std::string key = c.vehicle ? PrefKeys::Vehicle(c.index) : PrefKeys::Color(c.index);
        Prefs::SetInt(key, 0);  // rows reuse an index: take it back and redraw the locks
        garage->ColorEnable();
        garage->VehicleLowerLocksEnable();
        if (c.vehicle) {
            // The vehicle buy handler takes no index and works on the vehicle being shown, so that
            // one has to be shown first. Colours pass their index instead.
            garage->DirectVehicleShow(c.index);
            garage->vehicleBuyBtnClicked();
        } else {
            garage->ColorBuyBtnClicked(c.index);
        }
        ASSERT_TRUE(popUpObj->activeSelf());
        EXPECT_EQ(popUp->PurchasingType, c.vehicle);
        // Yes and No belong to the confirmation and Back to the warning, so the two sets are never
        // visible together.
        EXPECT_EQ(popUp->yesBtn->activeSelf(), c.bought);
        EXPECT_EQ(popUp->noBtn->activeSelf(), c.bought);
        EXPECT_EQ(popUp->backBtn->activeSelf(), !c.bought);
        EXPECT_EQ(popUp->title->text, c.bought ? "Confirmation" : "Warning");
        EXPECT_EQ(popUp->msg->text, c.bought ? "Are You Sure ?" : "Not Enough Gold To Buy This \n Go To Store");
        if (c.bought)
            popUp->YesBtnClicked();
        else
            popUp->BackBtnClicked();
        EXPECT_FALSE(popUpObj->activeSelf());
        EXPECT_EQ(Constants::GetTotalCash(), c.balanceAfter);
        EXPECT_EQ(Prefs::GetInt(key), c.bought ? 1 : 0);
        if (c.vehicle) {
            // The locks and buttons must follow the purchase at once, with no redraw call from the
            // test after the popup closes.
            EXPECT_EQ(garage->vehicle_CenterLock->activeSelf(), !c.bought);
            EXPECT_EQ(Interactable(garage->continueBtn), c.bought);
            EXPECT_EQ(garage->vehicle_LowerLockList[size_t(c.index)]->activeSelf(), !c.bought);
        } else {
            EXPECT_EQ(garage->ColorBtnList[size_t(c.index)]->activeSelf(), !c.bought);
            EXPECT_EQ(Interactable(garage->ColorList[size_t(c.index)]), c.bought);
        }
    }
}

TEST_F(GarageTest, YesWithoutAGarageOrInTheWarningStateBuysNothing) {
    OpenGarage();
    Prefs::SetInt(PrefKeys::TotalCash, 100);
    // A balance of 100 does not cover colour 2, so the popup opens as a warning.
    garage->ColorBuyBtnClicked(2);
    popUp->YesBtnClicked();  // not offered in this state; a stray press still buys nothing
    EXPECT_EQ(Constants::GetTotalCash(), 100);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Color(2)), 0);
    garage->ColorBuyBtnClicked(9);  // no price for it: no popup
    EXPECT_FALSE(popUpObj->activeSelf());
}

TEST_F(GarageTest, PaintingColoursOnlyTheShownBodyAndColourFiveSwapsStickers) {
    OpenGarage();
    garage->DirectVehicleShow(2);
    auto* body2 = garage->vehicleBodyList[2]->GetComponent<engine::MeshRenderer>();
    auto* body0 = garage->vehicleBodyList[0]->GetComponent<engine::MeshRenderer>();
    auto* decal2 = garage->vehicleList[2]->GetComponent<Stickers>()->stickersList[0].get();
    // Copied by value before any painting, so a change to vehicle 0's material would show up in
    // the comparison below.
    const engine::Color shared0 = body0->sharedMaterial()->color;

    garage->ColorClicked(5);
    EXPECT_EQ(body2->sharedMaterial()->color, garage->vehicleColorList[5]);
    EXPECT_EQ(body0->sharedMaterial()->color, shared0);  // its own copy was painted
    EXPECT_EQ(decal2->sharedMaterial(), stickers5);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicleColor), 5);

    // Painting another colour after 5 must also put the normal stickers back, not just change the
    // body.
    garage->ColorClicked(3);
    EXPECT_EQ(body2->sharedMaterial()->color, garage->vehicleColorList[3]);
    EXPECT_EQ(decal2->sharedMaterial(), normalStickers);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicleColor), 3);

    // Changing vehicles keeps each body's paint.
    garage->ArrowBtnClicked("Right");
    EXPECT_EQ(body2->sharedMaterial()->color, garage->vehicleColorList[3]);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicleColor), 3);
}

TEST_F(GarageTest, BackClosesTheGarageAndBringsTheMenuCameraBack) {
    OpenGarage();
    // Closing has two halves: hiding the garage and switching the menu camera on again.
    garage->BackBtnClicked();
    EXPECT_FALSE(ui->activeSelf());
    EXPECT_TRUE(mainCam->activeSelf());
}

TEST_F(MenuTest, DecorativeCarTakesAListedPaintAndStopsTurningAfterItsTime) {
    auto* car = engine::CreateObject("ShowCar");
    auto* body = car->AddComponent<engine::MeshRenderer>();
    auto* turn = car->AddComponent<engine::TweenRotation>();
    // A looping turn never ends by itself, so only DisableTime can be what stops it.
    turn->to = {0, 360, 0};
    turn->duration = 4;
    turn->style = engine::TweenStyle::Loop;
    auto* deco = car->AddComponent<CarColorChange>();
    deco->CarColorList = {engine::Material::Create("red"), engine::Material::Create("blue")};
    deco->bodyMesh = body;
    deco->tweenRotaionList = {turn};
    deco->DisableTime = 1.0f;
    // The paint is picked by the end of the first frame. Which of the two is left open, so either
    // is accepted.
    Frames(1);
    ASSERT_TRUE(body->sharedMaterial());
    EXPECT_TRUE(body->sharedMaterial() == deco->CarColorList[0] || body->sharedMaterial() == deco->CarColorList[1]);
    // The one-second limit has to fall between frame 51, still turning, and frame 71, stopped.
    Frames(50);
    EXPECT_TRUE(turn->enabled());
    Frames(20);
    EXPECT_FALSE(turn->enabled());
    // Beyond the enabled flag, the tween's progress must stay frozen for 30 more frames.
    const float stoppedAt = turn->tweenFactor();
    Frames(30);
    EXPECT_EQ(turn->tweenFactor(), stoppedAt);
}

}  // namespace
