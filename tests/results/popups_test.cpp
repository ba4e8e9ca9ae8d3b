/*
 * Builds both kinds of popup by hand, wires text labels into their fields, and checks what their
 * buttons do to the mission around them. The fixture supplies the HUD, camera and panels that the
 * buttons act on. Closing destroys a popup on a later frame, so the tests hold it through a Ref,
 * run frames and expect the Ref to turn false.
 */
#include "engine/core/log.h"
#include "game/menu/vehicle_selection.h"
#include "game/mission/generic_popup.h"
#include "game/mission/popup.h"
#include "results_fixture.h"

using namespace game;

namespace {

struct Texts {
    engine::Ref<engine::Text> title, msg, button;
};

// The labels are children of the popup; the returned refs let a test read them without searching.
Texts AddTexts(engine::GameObject* popup) {
    auto text = [popup](const char* n) { return engine::CreateObject(n, popup)->AddComponent<engine::Text>(); };
    return {text("Title"), text("Msg"), text("BtnText")};
}

}  // namespace

TEST_F(ResultsTest, GenericPopupWithBackButtonClearsTheCrashAndWithoutOpensTheCarList) {
    // Whether the back button is active decides what ButtonCLicked does, so it is set before the
    // popup's first frame. Each call replaces the caller's texts.
    auto make = [&](bool withBack, Texts& texts) {
        engine::GameObject* obj = engine::CreateObject("GenericPopUp");
        auto* p = obj->AddComponent<GenericPopUp>();
        texts = AddTexts(obj);
        p->title = texts.title;
        p->msg = texts.msg;
        p->btnText = texts.button;
        p->backBtn = engine::CreateObject("Back", obj);
        p->backBtn->SetActive(withBack);
        Frames(1);
        return p;
    };

    // Back button showing: the button clears the crash view and closes at full speed.
    Texts texts;
    GenericPopUp* p = make(true, texts);
    p->InitPopUp("Oops", "Car damaged", "Repair");
    EXPECT_EQ(texts.title->text, "Oops");
    EXPECT_EQ(texts.msg->text, "Car damaged");
    EXPECT_EQ(texts.button->text, "Repair");
    // Stages a crash with time stopped, so each thing the button must undo is really there to
    // undo.
    hud->crashedImg->SetActive(true);
    camera->isEndingPoint = true;
    engine::Time::SetTimeScale(0);
    engine::Ref<GenericPopUp> ref(p);
    const int clicks = Clicks();
    p->ButtonCLicked();
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_FALSE(hud->crashedImg->activeSelf());
    EXPECT_FALSE(camera->isEndingPoint);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    Frames(1);
    EXPECT_FALSE(ref);

    // Back pressed: game over on a following frame, not at once.
    p = make(true, texts);
    ref = p;
    // Starts before the press, to catch the line logged during it.
    engine::log::Capture cap;
    p->BackButtonCLicked();
    EXPECT_TRUE(cap.Contains("game over "));
    EXPECT_FALSE(panels.gameOver->activeSelf());
    Frames(2);
    EXPECT_TRUE(panels.gameOver->activeSelf());
    EXPECT_FALSE(ref);

    // No back button, a garage in the scene: the car list opens.
    engine::GameObject* garageObj = engine::CreateObject("Garage");
    // Kept inactive while it is put together, so the component cannot wake before its car list is
    // set and it is disabled.
    garageObj->SetActive(false);
    auto* garage = garageObj->AddComponent<VehicleSelection>();
    garage->carsPanel = engine::CreateObject("CarsPanel");
    garage->carsPanel->SetActive(false);
    garage->SetEnabled(false);  // only its car list matters here
    garageObj->SetActive(true);
    p = make(false, texts);
    ref = p;
    p->ButtonCLicked();
    EXPECT_TRUE(garage->carsPanel->activeSelf());
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(ResultsTest, PlainPopupShowsItsTextsAndCloses) {
    engine::GameObject* obj = engine::CreateObject("PopUp");
    auto* p = obj->AddComponent<PopUp>();
    Texts t = AddTexts(obj);
    p->title_txt = t.title;
    p->msg_txt = t.msg;
    p->btn_txt = t.button;
    // The fourth argument goes to none of the three labels checked below.
    p->InitPopUp("Not enough cash", "Finish a level to earn more.", "OK", "Garage");
    EXPECT_EQ(t.title->text, "Not enough cash");
    EXPECT_EQ(t.msg->text, "Finish a level to earn more.");
    EXPECT_EQ(t.button->text, "OK");
    engine::Ref<engine::GameObject> ref(obj);
    p->BackBtn();
    Frames(1);
    EXPECT_FALSE(ref);
}
