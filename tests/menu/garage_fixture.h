/*
 * Builds the garage by hand, without loading the menu scene, and hands the tests direct pointers
 * to its parts. The objects under the garage's root are created while that root is inactive, and
 * their references are wired into the selection, energy and purchase components before any of them
 * can start. OpenGarage then activates the root and runs a frame, which is when the components
 * start. Preferences a test wants seen at start must therefore be set before that call.
 */
#pragma once
// The garage screen of the menu with five vehicles and six colours, built as the scene builds it.
#include "content/cars/car_catalogue.h"
#include "engine/render/components.h"
#include "game/menu/energy_system.h"
#include "game/menu/purchasing_popup.h"
#include "game/menu/stickers.h"
#include "game/menu/vehicle_selection.h"
#include "menu_fixture.h"

// Tests derive from this class and call OpenGarage themselves, so they can first change the
// wiring, for instance by disabling the energy bar.
class GarageTest : public MenuTest {
protected:
    static constexpr int kVehicles = 5;
    static constexpr int kColors = 6;

    GarageTest() {
        AddSoundController();
        mainCam = engine::CreateObject("MainCamera");
        mainCam->SetActive(false);  // the garage has its own showroom view
        loading = engine::CreateObject("LoadingPanel");
        loading->SetActive(false);

        ui = engine::CreateObject("VehicleSelectionUI");
        // This must come before the components are added: on an active object they could start
        // with their fields still empty.
        ui->SetActive(false);  // opened by Play in the level picker
        energy = ui->AddComponent<game::EnergySystem>();
        energy->filler = engine::CreateObject("EnergyBar", ui)->AddComponent<engine::Image>();
        garage = ui->AddComponent<game::VehicleSelection>();
        garage->vehicleSelection_UI = ui;
        garage->loadingPanel = loading;
        garage->mainCam = mainCam;
        garage->carsPanel = engine::CreateObject("CarsPanel", ui);
        garage->MsgPopUp = engine::CreateObject("NoEnergy", ui);
        garage->MsgPopUp->SetActive(false);
        garage->vehicle_CenterLock = engine::CreateObject("CenterLock", ui);
        garage->continueBtn = ButtonObject("Continue", ui);
        garage->vehicleBuy_txt = engine::CreateObject("Price", ui)->AddComponent<engine::Text>();

        auto paint = engine::Material::Create("paint");
        normalStickers = engine::Material::Create("stickers");
        stickers5 = engine::Material::Create("stickers_5");
        // The vehicles hang under their own root and not under ui, so closing the garage screen
        // does not by itself hide them.
        auto* showroom = engine::CreateObject("Showroom");
        for (int i = 0; i < kVehicles; ++i) {
            auto* car = engine::CreateObject("Car" + std::to_string(i), showroom);
            auto* body = engine::CreateObject("Body", car);
            // The five bodies share one paint material, so a recolouring that wrote into the
            // shared material would show on the other vehicles too.
            body->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(paint);
            auto* st = car->AddComponent<game::Stickers>();
            auto* decal = engine::CreateObject("Decal", car)->AddComponent<engine::MeshRenderer>();
            decal->SetSharedMaterial(normalStickers);
            st->stickersList = {decal};
            st->matList = {normalStickers, stickers5};
            // The vehicle, body, lock and stats lists run in parallel: index i means the same
            // vehicle in each, so they must be filled together.
            garage->vehicleList.push_back(car);
            garage->vehicleBodyList.push_back(body);
            garage->vehicle_LowerLockList.push_back(engine::CreateObject("Lock" + std::to_string(i), ui));
            garage->StatsList.push_back(engine::CreateObject("Stats" + std::to_string(i), ui));
        }
        for (int i = 0; i < kColors; ++i) {
            // Only red differs between the paints, from 0.0 to 0.5 in steps of 0.1, so a colour
            // read back from a body tells its index: red 0.3 is index 3.
            garage->vehicleColorList.push_back(engine::Color(0.1f * float(i), 0.5f, 0.2f));
            garage->ColorBtnList.push_back(ButtonObject("BuyColor" + std::to_string(i), ui));
            garage->ColorList.push_back(ButtonObject("Swatch" + std::to_string(i), ui));
        }
        // Prices come from the game's own catalogue, so the lengths of these two lists follow it
        // and not kVehicles or kColors.
        garage->vehiclePriceList = content::CarPrices();
        garage->colorPriceList = content::PaintPrices();

        popUpObj = engine::CreateObject("PurchasePopUp", ui);
        popUpObj->SetActive(false);
        popUp = popUpObj->AddComponent<game::PurchasingPopUp>();
        popUp->msg = engine::CreateObject("Msg", popUpObj)->AddComponent<engine::Text>();
        popUp->title = engine::CreateObject("Title", popUpObj)->AddComponent<engine::Text>();
        popUp->yesBtn = ButtonObject("Yes", popUpObj);
        popUp->noBtn = ButtonObject("No", popUpObj);
        popUp->backBtn = ButtonObject("Back", popUpObj);
        garage->purchasingPopUp = popUpObj;
        // The root is still inactive during this frame, so the garage has not started when the
        // test body begins.
        Frames(1);
    }

    // Play in the level picker: the garage opens and starts before its first frame.
    void OpenGarage() {
        ui->SetActive(true);
        Frames(1);
    }
    // Returns the index of the shown vehicle, or -1 when none is. A second active vehicle fails
    // the test, and the later index is returned.
    int Shown() const {
        int shown = -1;
        for (int i = 0; i < kVehicles; ++i)
            if (garage->vehicleList[size_t(i)]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two vehicles shown";
                shown = i;
            }
        return shown;
    }
    // The default of -1 tells energy that was never stored from a bar that is empty at 0.
    float StoredEnergy() const { return engine::Prefs::GetFloat("Energy", -1.0f); }

    engine::GameObject* ui = nullptr;
    engine::GameObject* mainCam = nullptr;
    engine::GameObject* loading = nullptr;
    engine::GameObject* popUpObj = nullptr;
    game::VehicleSelection* garage = nullptr;
    game::EnergySystem* energy = nullptr;
    game::PurchasingPopUp* popUp = nullptr;
    // Kept so a test can compare a decal's material with the normal and the alternative one by
    // identity.
    engine::MaterialPtr normalStickers, stickers5;
};
