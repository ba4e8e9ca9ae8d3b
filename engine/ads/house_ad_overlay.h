#pragma once
// Draws house ads with interface objects on their own canvas above everything else:
//   HouseAds (Canvas)
//     Banner        strip at the top or bottom: headline, text, the whole strip is a button;
//                   while it shows, the other canvases lay out in the rest of the window
//     Interstitial  full screen: creative panel with an action button, close button top-right
//     RewardedVideo full screen: an animated clip, progress bar, countdown, close button
// The objects survive scene loads and are made again if something removed them.
#include <string>

#include "engine/ads/house_ads.h"
#include "engine/core/ref.h"

namespace engine {

class Text;
class Image;

class HouseAdOverlay final : public AdPresenter {
public:
    static constexpr int kSortingOrder = 1000;
    ~HouseAdOverlay() override;

    void Present(const AdScreen& screen, HouseAdService& service) override;

    // The overlay's root object, once built (tests and the autoplay bot look inside it).
    GameObject* root() const { return root_.get(); }

private:
    void Build(HouseAdService& service);
    void ShowBanner(const AdScreen& s);
    void ShowFullScreen(const AdScreen& s);

    Ref<GameObject> root_;
    Ref<GameObject> banner_, interstitial_, rewarded_;
    Ref<GameObject> interstitialClose_, rewardedClose_;
    Ref<Image> bannerBack_, interstitialPanel_, clipPanel_, clipCar_, clipProgress_;
    Ref<Text> bannerHeadline_, bannerText_, bannerTestMark_;
    Ref<Text> interstitialHeadline_, interstitialText_, interstitialAction_, interstitialTestMark_;
    Ref<Text> clipHeadline_, countdown_, rewardedCloseLabel_, clipTestMark_;
};

}  // namespace engine
