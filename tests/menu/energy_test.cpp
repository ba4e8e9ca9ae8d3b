#include "engine/ads/house_ads.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/menu/free_cash_popup.h"
#include "game/menu/main_menu.h"
#include "game/services/ads_manager.h"
#include "garage_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

class EnergyTest : public GarageTest {
protected:
    float Fill() const { return energy->filler->fillAmount(); }
    // The loading screen took over; put the garage back as the next visit would.
    bool Started() {
        const bool started = loading->activeSelf() && !ui->activeSelf();
        loading->SetActive(false);
        ui->SetActive(true);
        return started;
    }
    bool MessageShown() const { return garage->MsgPopUp->activeSelf() && !garage->carsPanel->activeSelf(); }
};

TEST_F(EnergyTest, TenStartsFromAFullBarThenTheMessageAndNothingSpent) {
    OpenGarage();
    EXPECT_FLOAT_EQ(StoredEnergy(), 10.0f);
    EXPECT_FLOAT_EQ(Fill(), 1.0f);
    for (int i = 0; i < 10; ++i) {
        garage->ContinueBtnClicked();
        ASSERT_TRUE(Started()) << "start " << i + 1;
        EXPECT_FLOAT_EQ(StoredEnergy(), float(9 - i));
    }
    EXPECT_FLOAT_EQ(Fill(), 0.0f);  // redrawn when the garage came back
    garage->ContinueBtnClicked();
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_TRUE(MessageShown());
    EXPECT_FLOAT_EQ(StoredEnergy(), 0.0f);

    garage->BackBtnPopUp();  // the close button brings the vehicles back
    EXPECT_FALSE(garage->MsgPopUp->activeSelf());
    EXPECT_TRUE(garage->carsPanel->activeSelf());
}

TEST_F(EnergyTest, ContinueBeforeTheBarEverStartedFindsNoEnergy) {
    energy->SetEnabled(false);  // a scene without a started bar
    OpenGarage();
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::Energy));
    garage->ContinueBtnClicked();
    EXPECT_TRUE(MessageShown());
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::Energy));
}

TEST_F(EnergyTest, GrantAddsOneUnitAndStartsWithoutSpendingIt) {
    OpenGarage();
    struct Case {
        float before, after, fill;
    } cases[] = {{0, 1, 0.1f}, {10, 11, 1.0f}, {3.5f, 4.5f, 0.45f}};
    for (const auto& c : cases) {
        Prefs::SetFloat(PrefKeys::Energy, c.before);
        garage->IncentivizedHeyApp();
        EXPECT_FLOAT_EQ(StoredEnergy(), c.after) << c.before;
        EXPECT_FLOAT_EQ(Fill(), c.fill) << c.before;
        EXPECT_TRUE(Started()) << c.before;
    }
    energy->gameObject().SetActive(false);  // no bar in the scene: the grant does nothing at all
    ui->SetActive(false);
    garage->IncentivizedHeyApp();
    EXPECT_FALSE(loading->activeSelf());
}

TEST_F(EnergyTest, EveryMissionStartCountsItsStarsFromOne) {
    OpenGarage();
    UIController::LevelStar = 3;  // what the last attempt earned
    garage->ContinueBtnClicked();
    EXPECT_EQ(UIController::LevelStar, 1);
    Started();
    UIController::LevelStar = 2;
    Prefs::SetFloat(PrefKeys::Energy, 0);
    garage->ContinueBtnClicked();  // refused: nothing starts, nothing resets
    EXPECT_EQ(UIController::LevelStar, 2);
    garage->IncentivizedHeyApp();
    EXPECT_EQ(UIController::LevelStar, 1);
}

TEST_F(EnergyTest, VideoButtonWithoutAFacadeClosesTheMessageAndBringsTheVehiclesBack) {
    OpenGarage();
    Prefs::SetFloat(PrefKeys::Energy, 0);
    garage->ContinueBtnClicked();
    const int clicks = Clicks();
    garage->WatchVideoGetEnergy();
    EXPECT_FALSE(garage->MsgPopUp->activeSelf());
    EXPECT_TRUE(garage->carsPanel->activeSelf());
    EXPECT_EQ(Clicks(), clicks + 1);
    Frames(30);
    EXPECT_FLOAT_EQ(StoredEnergy(), 0.0f);
    EXPECT_FALSE(loading->activeSelf());
}

// The no-energy message's video button: a video watched to its end grants the unit and starts
// the level; one closed early grants nothing; a reward another screen asked for is not ours.
class EnergyVideoTest : public EnergyTest {
protected:
    EnergyVideoTest() {
        engine::HouseAdSettings s;
        s.rewardedVideo.loadSeconds = 0.1;
        s.rewardedClipSeconds = 1.0;
        service = eng.AddService(std::make_unique<engine::HouseAdService>(s));
        auto* obj = engine::CreateObject("AdsManager");
        obj->AddComponent<AdsManager>()->MediationAppKey = "menu-test";
        Frames(30);  // started, and a video fetched
    }
    void OutOfEnergy() {
        OpenGarage();
        Prefs::SetFloat(PrefKeys::Energy, 0);
        garage->ContinueBtnClicked();
        ASSERT_TRUE(MessageShown());
    }
    engine::HouseAdService* service = nullptr;
};

TEST_F(EnergyVideoTest, WatchedVideoGrantsTheUnitAndStartsTheLevel) {
    OutOfEnergy();
    ASSERT_TRUE(AdsManager::Instance->HasRewardedVideo());
    garage->WatchVideoGetEnergy();
    EXPECT_EQ(service->fullScreen(), engine::AdFullScreen::RewardedVideo);
    EXPECT_FALSE(loading->activeSelf());  // never from inside the request
    Frames(75);
    EXPECT_FLOAT_EQ(StoredEnergy(), 1.0f);
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_FALSE(ui->activeSelf());
    EXPECT_FALSE(garage->waitingForEnergyVideo());
    EXPECT_EQ(AdsManager::Instance->OnRewardedVideoCallBack.Count(), 0u);
}

TEST_F(EnergyVideoTest, VideoClosedEarlyOrAskedForElsewhereGrantsNothing) {
    OutOfEnergy();
    garage->WatchVideoGetEnergy();
    Frames(20);
    ASSERT_TRUE(service->CloseRewardedVideo());
    Frames(120);
    EXPECT_FLOAT_EQ(StoredEnergy(), 0.0f);
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_TRUE(garage->carsPanel->activeSelf());  // the garage goes on without the unit

    // The crash screen's revive video pays cash; the garage must not take it as energy.
    AdsManager::Instance->ShowRewardedVideo(RewardType::Cash, 100);
    Frames(90);
    EXPECT_FLOAT_EQ(StoredEnergy(), 0.0f);
    EXPECT_FALSE(loading->activeSelf());

    // Destroying the garage (leaving the menu) takes its listener away.
    engine::Destroy(ui);
    Frames(1);
    EXPECT_EQ(AdsManager::Instance->OnRewardedVideoCallBack.Count(), 0u);
}

// The free-cash popup pays its cash only for a video watched to the end, and only once.
TEST_F(EnergyVideoTest, FreeCashVideoPaysWhenWatchedToTheEnd) {
    auto* obj = engine::CreateObject("FreeCashPopUp");
    obj->SetActive(false);
    auto* offer = obj->AddComponent<FreeCashPopUp>();
    offer->message = engine::CreateObject("Msg", obj)->AddComponent<engine::Text>();
    offer->watchButton = ButtonObject("Watch", obj)->GetComponent<engine::Button>();
    offer->closeButton = ButtonObject("Close", obj)->GetComponent<engine::Button>();
    obj->SetActive(true);
    ASSERT_TRUE(offer->watchButton->gameObject().activeSelf());

    ASSERT_TRUE(engine::UIEventSystem::Click(*offer->watchButton));
    Frames(20);
    ASSERT_TRUE(service->CloseRewardedVideo());  // closed early: nothing
    Frames(30);
    EXPECT_EQ(Constants::GetTotalCash(), 0);

    ASSERT_TRUE(engine::UIEventSystem::Click(*offer->watchButton));
    Frames(90);
    EXPECT_EQ(Constants::GetTotalCash(), 100);
    EXPECT_EQ(offer->message->text, "+100 cash!");
    EXPECT_FALSE(offer->watchButton->gameObject().activeSelf());
    AdsManager::Instance->ShowRewardedVideo(RewardType::Cash, 100);  // someone else's video later
    Frames(90);
    EXPECT_EQ(Constants::GetTotalCash(), 100);

    ASSERT_TRUE(engine::UIEventSystem::Click(*offer->closeButton));
    Frames(1);
    EXPECT_TRUE(engine::FindObjectsOfType<FreeCashPopUp>().empty());
    EXPECT_EQ(AdsManager::Instance->OnRewardedVideoCallBack.Count(), 0u);
}

}  // namespace
