/*
 * Fills the panel with the featured game and handles its two buttons. Each activation starts Fill,
 * which wires the buttons, waits for the loader, has it draw a new game and shows the result. The
 * text and icon appear first, and a second pass brings in a screenshot that was still loading.
 * MoreGameData holds the shared pick, so another panel can change it while this one waits.
 */
#include "game/promo/more_games_loading.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "game/promo/more_game_data.h"

namespace game {

namespace Orvanta {

namespace {
bool LoaderReady() { return MoreGameData::Instance && MoreGameData::Instance->IsReady(); }
}  // namespace

void MoreGames_Loading::OnEnable() { StartCoroutine(Fill()); }

engine::Routine MoreGames_Loading::Fill() {
    engine::LogInfo("Start More Games");
    // The listeners may outlive this component, so they hold a reference they can test instead of
    // a bare pointer.
    engine::Ref<MoreGames_Loading> self(this);
    if (download) {
        // OnEnable can run many times on one object; without this, each activation would add a
        // listener and one press would open the store page repeatedly.
        download->onClick.RemoveAllListeners();
        download->onClick.AddListener([self] {
            if (self) self->OnDownloadButtonClick();
        });
    }
    if (ExitButton)
        ExitButton->onClick.AddListener([self] {
            if (self) self->OnExitButton();
        });
    // The buttons are wired before this, so without a loader the download button still opens the
    // fallback address.
    if (!MoreGameData::Instance) co_return;
    co_await engine::WaitUntil(LoaderReady);
    MoreGameData::Instance->SetGameIndex();
    // The new draw may land on a game whose icon is still loading. If that icon fails, LoadIcon
    // picks another game and this wait goes on with it.
    co_await engine::WaitUntil(LoaderReady);
    myData = MoreGameData::Instance->LoadingData();
    Show(*myData);
    // A screenshot still on its way replaces the icon once it is there.
    const int picked = MoreGameData::Instance->gameIndex;
    // Ends when the screenshot has arrived or failed, when the game has none, when the pick
    // changed or when the loader is gone.
    co_await engine::WaitUntil([picked] {
        auto* d = MoreGameData::Instance.get();
        return !d || d->gameIndex != picked || d->ScreenshotState[size_t(picked)] != MoreGameData::Picture::Loading;
    });
    // After a changed pick the panel keeps the game it already shows, so text, picture and link
    // stay together.
    if (MoreGameData::Instance && MoreGameData::Instance->gameIndex == picked) {
        myData = MoreGameData::Instance->LoadingData();
        Show(*myData);
    }
}

void MoreGames_Loading::Show(const Data& d) {
    if (account) account->text = d.account;
    if (title) title->text = d.title;
    if (icon) icon->overrideSprite = d.icon;
    if (splash) splash->overrideSprite = d.splash;
    if (stars) {
        stars->gameObject().SetActive(d.rated);
        stars->SetFillAmount(d.rateValue);
    }
}

void MoreGames_Loading::OnDownloadButtonClick() {
    // Before the data is there, the button leads to the general address from the build settings.
    if (myData) {
        engine::Platform::OpenURL(myData->downnloadLink);
        return;
    }
    engine::Platform::OpenURL(engine::BuildSettings::Current().moreGamesFallbackUrl);
}

void MoreGames_Loading::OnExitButton() {
    if (MoreGameData::Instance) MoreGameData::Instance->HideMoreGamesInterstitial();
}

void MoreGames_Loading::RemapRefs(const engine::CloneMap& map) {
    map.Remap(account);
    map.Remap(title);
    map.Remap(icon);
    map.Remap(splash);
    map.Remap(stars);
    map.Remap(download);
    map.Remap(ExitButton);
}

}  // namespace Orvanta

}  // namespace game
