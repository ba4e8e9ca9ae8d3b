#pragma once
// The persistent more-games loader: downloads the publisher's games document once per run, leaves
// out this app's own entry, downloads the icons and screenshots, picks the featured game, and puts
// the more-games interstitial and banner on the advertising facade's canvas.
//
// A picture that fails to download is noticed: its position never counts as arrived, so the game
// stays out of the menu strip and is never featured.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/promo/more_games_loading.h"

namespace game {

class MoreGameData final : public engine::Component {
    WW_COMPONENT(MoreGameData)
public:
    inline static engine::Ref<MoreGameData> Instance;

    enum class Picture { None, Loading, Arrived, Failed };

    // Set in the scene (the address from the build settings when left empty).
    std::string URL;
    std::string AccountTitle;
    engine::Ref<engine::GameObject> InterstitialTop, InterstitialBottom;  // templates
    engine::Ref<engine::GameObject> BannerTop, BannerBottom;              // templates

    // The document as read.
    int ElementLength = 0;
    int count = 0;  // listed games, this app left out
    std::vector<std::string> GameIcon, GameScreenshot, PlayStoreLink, RattingNum, GameName, GameBundleIds;
    std::vector<bool> Rated;  // a rating was given
    std::vector<std::shared_ptr<engine::Texture>> Icons, ScreenShots_Saved;
    std::vector<Picture> IconState, ScreenshotState;

    int gameIndex = 0;
    int gameRandomCount = 0;
    bool IsIntertitial = false;
    bool IsBanner = false;
    engine::Ref<engine::GameObject> tempInterstitial, tempBanner;

    bool IsReady() const;
    bool IconArrived(int i) const;
    void SetGameIndex();
    Orvanta::MoreGames_Loading::Data LoadingData() const;
    // Positions p where both names have the same character (the featured pick avoids this app).
    static int NameMatch(const std::string& productName, const std::string& gameName);

    void ShowMoreGamesInterstitial();
    void HideMoreGamesInterstitial();
    void ShowMoreGamesBanner();
    void HideMoreGamesBanner();
    void OpenUrl(const std::string& url);
    void SetMoreGamePanel(int index);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(MoreGameData, ShowMoreGamesInterstitial), WW_METHOD(MoreGameData, HideMoreGamesInterstitial),
               WW_METHOD(MoreGameData, ShowMoreGamesBanner), WW_METHOD(MoreGameData, HideMoreGamesBanner),
               WW_METHOD(MoreGameData, SetGameIndex))

private:
    engine::Routine Load();
    engine::Routine LoadIcon(int i);
    engine::Routine LoadScreenshot(int i);
    // Shows a copy of `top` or `bottom` under the facade's canvas; false when there is none.
    engine::GameObject* Attach(const engine::Ref<engine::GameObject>& top, const engine::Ref<engine::GameObject>& bottom,
                               const char* what);
};

}  // namespace game
