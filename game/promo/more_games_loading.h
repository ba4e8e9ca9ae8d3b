#pragma once
// The content of the more-games interstitial (and of the more-games banner): one featured game of
// the publisher with its icon, screenshot, rating and a download button.
#include <optional>
#include <string>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

namespace Orvanta {

class MoreGames_Loading final : public engine::Component {
    WW_COMPONENT(MoreGames_Loading)
public:
    // The featured game, built by the loader on each request.
    struct Data {
        std::string account;
        std::string title;
        std::string downnloadLink;
        engine::Sprite icon;
        engine::Sprite splash;  // the screenshot, or the icon for a game without one
        float rateValue = 1;    // star fill, 0..1
        bool rated = false;     // a game without a rating shows no stars
    };

    std::optional<Data> myData;  // what is shown, none before the data arrived
    engine::Ref<engine::Text> account;
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Image> splash;  // optional: the banner variant has none
    engine::Ref<engine::Image> stars;   // filled to rateValue; optional
    engine::Ref<engine::Button> download;
    engine::Ref<engine::Button> ExitButton;  // optional

    void OnEnable() override;
    void OnDownloadButtonClick();
    void OnExitButton();
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(MoreGames_Loading, OnDownloadButtonClick), WW_METHOD(MoreGames_Loading, OnExitButton))

private:
    engine::Routine Fill();
    void Show(const Data& d);
};

}  // namespace Orvanta

}  // namespace game
