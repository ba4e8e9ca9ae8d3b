/*
 * Draws the state of the ad service with interface objects built in code. Present is the way in:
 * it builds the object tree when a main part is gone, then copies the given AdScreen into it,
 * banner first, full-screen ad second. No ad rules live here; the buttons call back into the
 * service, and the result comes in with a later AdScreen. The banner also narrows the safe area
 * shared by the other canvases, which has to be given back whenever the banner goes.
 */
#include "engine/ads/house_ad_overlay.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/navigation.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

// Placement within the parent as fractions of its size, y pointing up: {0, 1} is the top left
// corner. Where min equals max the node hangs on one point; where they differ it stretches with
// its parent.
struct Anchors {
    Vec2 min, max, pivot;
};
constexpr Anchors kStretch{{0, 0}, {1, 1}, {0.5f, 0.5f}};
constexpr Anchors kCenter{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
constexpr Anchors kTopRight{{1, 1}, {1, 1}, {1, 1}};
constexpr Anchors kTopLeft{{0, 1}, {0, 1}, {0, 1}};

// With kStretch the size is added to the parent's, so the default of zero fills the parent exactly
// and a negative size leaves a margin.
GameObject* Node(const char* name, GameObject* parent, Anchors a, Vec2 size = {0, 0}, Vec2 pos = {0, 0}) {
    GameObject* o = CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = a.min;
    rt->anchorMax = a.max;
    rt->pivot = a.pivot;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return o;
}

// Decoration passes false for catchesPointers, so touches go through it to whatever lies behind.
Image* Fill(GameObject* o, Color c, bool catchesPointers = true) {
    auto* img = o->AddComponent<Image>();
    img->color = c;
    img->raycastTarget = catchesPointers;
    return img;
}

Text* Label(GameObject* parent, const char* name, Anchors a, Vec2 size, Vec2 pos, int fontSize,
            TextAnchor align, Color color = Color::White(), FontStyle style = FontStyle::Normal) {
    GameObject* o = Node(name, parent, a, size, pos);
    auto* t = o->AddComponent<Text>();
    t->fontSize = fontSize;
    t->alignment = align;
    t->color = color;
    t->fontStyle = style;
    return t;
}

// The background image is also the button's target graphic. Callers that change the caption later
// receive its Text through captionOut.
template <class F>
GameObject* MakeButton(const char* name, GameObject* parent, Anchors a, Vec2 size, Vec2 pos, Color back,
                       const char* caption, int fontSize, Color captionColor, F onClick, Text** captionOut = nullptr) {
    GameObject* o = Node(name, parent, a, size, pos);
    Image* img = Fill(o, back);
    auto* b = o->AddComponent<Button>();
    b->targetGraphic = img;
    b->onClick.AddListener(onClick);
    Text* t = Label(o, "Label", kStretch, {0, 0}, {0, 0}, fontSize, TextAnchor::MiddleCenter, captionColor,
                    FontStyle::Bold);
    t->text = caption;
    if (captionOut) *captionOut = t;
    return o;
}

// Scales the colour channels and keeps alpha: with k = 0.8 a channel of 0.5 becomes 0.4.
Color Darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

// Makes all three screens at once and keeps references to the parts that change; ShowBanner and
// ShowFullScreen then only switch them on or off and fill them in.
void HouseAdOverlay::Build(HouseAdService& service) {
    // The click handlers hold this pointer for as long as the buttons exist, so the service must
    // still be alive whenever one is clicked.
    HouseAdService* svc = &service;
    GameObject* root = CreateObject("HouseAds");
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kSortingOrder;
    canvas->fitSafeArea = false;  // the banner is what takes the strip; full-screen ads cover it all
    MarkPersistent(root);
    root_ = root;

    // Banner: a strip at the screen's top or bottom edge; the whole strip is one button.
    GameObject* banner = Node("Banner", root, kCenter);
    bannerBack_ = Fill(banner, Color::White());
    auto* bannerButton = banner->AddComponent<Button>();
    bannerButton->targetGraphic = bannerBack_.get();
    bannerButton->onClick.AddListener([svc] { svc->ClickBanner(); });
    banner->AddComponent<NavigationSkip>();  // the arrow keys never land on an ad by surprise
    // On a 640 by 100 strip the headline gets 600 by 50, moved up by 20, and the text below it 600
    // by 40, moved down by 22.
    bannerHeadline_ = Label(banner, "Headline", kStretch, {-40, -50}, {0, 20}, 30, TextAnchor::MiddleLeft,
                            Color::White(), FontStyle::Bold);
    bannerText_ = Label(banner, "Text", kStretch, {-40, -60}, {0, -22}, 20, TextAnchor::MiddleLeft);
    bannerTestMark_ = Label(banner, "TestMark", kTopRight, {120, 24}, {-6, -4}, 16, TextAnchor::UpperRight);
    bannerTestMark_->text = "Test ad";
    banner_ = banner;

    // Interstitial: the creative on a dimmed screen that swallows every touch.
    GameObject* inter = Node("Interstitial", root, kStretch);
    Fill(inter, {0, 0, 0, 0.85f});
    // The panel's corner is at (450, 270) from the centre. The close button, 80 square and centred
    // on (400, 220), reaches (440, 260), just inside it; resizing the panel means moving the
    // button too.
    GameObject* panel = Node("Panel", inter, kCenter, {900, 540});
    interstitialPanel_ = Fill(panel, Color::White());
    interstitialHeadline_ = Label(panel, "Headline", kCenter, {820, 120}, {0, 150}, 56, TextAnchor::MiddleCenter,
                                  Color::White(), FontStyle::Bold);
    interstitialText_ = Label(panel, "Text", kCenter, {820, 160}, {0, 10}, 28, TextAnchor::MiddleCenter);
    Text* caption = nullptr;
    MakeButton("Action", panel, kCenter, {320, 90}, {0, -180}, Color::White(), "", 36, Color::Black(),
               [svc] { svc->ClickInterstitial(); }, &caption);
    interstitialAction_ = caption;
    // The close buttons sit on the creative's corner, never on a screen corner where the game's
    // own close or settings button is: a second tap must not quit the game.
    interstitialClose_ = MakeButton("Close", inter, kCenter, {80, 80}, {400, 220}, {0.1f, 0.1f, 0.1f, 0.9f}, "X",
                                    40, Color::White(), [svc] { svc->CloseInterstitial(); });
    interstitialClose_->AddComponent<NavigationBack>();
    interstitialClose_->AddComponent<NavigationDefault>();
    interstitialTestMark_ = Label(inter, "TestMark", kTopLeft, {200, 40}, {20, -20}, 22, TextAnchor::UpperLeft);
    interstitialTestMark_->text = "Test ad";
    interstitial_ = inter;

    // Rewarded clip: a car drives across a road while the bar fills and the countdown runs.
    GameObject* video = Node("RewardedVideo", root, kStretch);
    Fill(video, Color::Black());
    GameObject* clip = Node("Clip", video, kCenter, {960, 540});
    // The clip and its parts let touches through to the black backdrop, which catches them: this
    // ad has no click action, only its close button.
    clipPanel_ = Fill(clip, Color::White(), false);
    // The road covers 60 to 180 above the clip's bottom edge, which is -210 to -90 from its
    // centre. The car, 80 high and centred at -140, stays on it even with the bounce of 6 either
    // way.
    Fill(Node("Road", clip, {{0, 0}, {1, 0}, {0.5f, 0}}, {0, 120}, {0, 60}), {0.25f, 0.25f, 0.27f, 1}, false);
    clipCar_ = Fill(Node("Car", clip, kCenter, {180, 80}, {0, -140}), {0.95f, 0.8f, 0.1f, 1}, false);
    clipHeadline_ = Label(clip, "Headline", kCenter, {880, 100}, {0, 170}, 48, TextAnchor::MiddleCenter,
                          Color::White(), FontStyle::Bold);
    GameObject* bar = Node("Progress", video, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}}, {960, 16}, {0, 60});
    Fill(bar, {1, 1, 1, 0.25f}, false);
    clipProgress_ = Fill(Node("Fill", bar, kStretch), Color::White(), false);
    // The image keeps its full size and shows only a share of its width, set each time through
    // SetFillAmount.
    clipProgress_->type = Image::Type::Filled;
    clipProgress_->fillMethod = Image::FillMethod::Horizontal;
    countdown_ = Label(video, "Countdown", kTopLeft, {400, 60}, {20, -20}, 32, TextAnchor::UpperLeft,
                       Color::White(), FontStyle::Bold);
    // Reaches (465, 255), just inside the clip's corner at (480, 270), so it depends on the clip's
    // size as well.
    rewardedClose_ = MakeButton("Close", video, kCenter, {160, 80}, {385, 215}, {0.1f, 0.1f, 0.1f, 0.9f}, "Close",
                                30, Color::White(), [svc] { svc->CloseRewardedVideo(); }, &caption);
    rewardedCloseLabel_ = caption;
    rewardedClose_->AddComponent<NavigationBack>();
    // Starts 80 below the top, exactly where the 60 high countdown that begins at 20 ends.
    clipTestMark_ = Label(video, "TestMark", kTopLeft, {200, 40}, {20, -80}, 22, TextAnchor::UpperLeft);
    clipTestMark_->text = "Test ad";
    rewarded_ = video;
}

// Only the root and the three screens are checked; the other references point at parts below them
// and are used without a test of their own.
void HouseAdOverlay::Present(const AdScreen& s, HouseAdService& service) {
    if (!Engine::HasCurrent()) return;
    if (!root_ || !banner_ || !interstitial_ || !rewarded_) {
        // Whatever is left of the old tree goes first, or two sets of ads would be on screen.
        if (root_) Destroy(root_.get());
        Build(service);
    }
    ShowBanner(s);
    ShowFullScreen(s);
}

// The safe area belongs to all canvases, not to this object, so a strip still reserved here would
// stay empty after the overlay is gone.
HouseAdOverlay::~HouseAdOverlay() { Canvas::ResetSafeArea(); }

void HouseAdOverlay::ShowBanner(const AdScreen& s) {
    banner_->SetActive(s.bannerVisible);
    if (!s.bannerVisible) {
        Canvas::ResetSafeArea();
        return;
    }
    auto* rt = banner_->GetComponent<RectTransform>();
    const bool top = s.bannerPosition == BannerPosition::Top;
    // Anchor and pivot sit on the same screen edge, so an offset of zero puts the strip flush
    // against it.
    rt->anchorMin = rt->anchorMax = {0.5f, top ? 1.0f : 0.0f};
    rt->pivot = {0.5f, top ? 1.0f : 0.0f};
    // Banner sizes are doubled into canvas units: the standard 320 by 50 becomes 640 by 100.
    rt->sizeDelta = {float(s.bannerSize.width) * 2, float(s.bannerSize.height) * 2};
    rt->SetAnchoredPosition({0, 0});
    bannerBack_->color = s.bannerCreative.color;
    bannerHeadline_->text = s.bannerCreative.headline;
    bannerText_->text = s.bannerCreative.text;
    bannerTestMark_->gameObject().SetActive(s.testMode);
    // Every other canvas keeps out of the banner's strip (the whole width: a control beside the
    // banner would sit on a line the player's thumb reads as the ad).
    const Rect b = rt->GetScreenRect();
    const Vec2 screen = Canvas::screenSize();
    // Screen rectangles count y downwards. On a 1280 by 720 window with a strip 100 high, a top
    // banner leaves {0, 100, 1280, 620} and a bottom one {0, 0, 1280, 620}.
    Canvas::SetSafeArea(top ? Rect{0, b.yMax(), screen.x, screen.y - b.yMax()} : Rect{0, 0, screen.x, b.yMin()});
}

// At most one of the two screens is active. With no full-screen ad both are off and their old
// contents stay untouched until the next showing.
void HouseAdOverlay::ShowFullScreen(const AdScreen& s) {
    interstitial_->SetActive(s.fullScreen == AdFullScreen::Interstitial);
    rewarded_->SetActive(s.fullScreen == AdFullScreen::RewardedVideo);
    if (s.fullScreen == AdFullScreen::Interstitial) {
        interstitialPanel_->color = s.creative.color;
        interstitialHeadline_->text = s.creative.headline;
        interstitialText_->text = s.creative.text;
        interstitialAction_->text = s.creative.action;
        interstitialClose_->SetActive(s.closeAvailable);
        interstitialTestMark_->gameObject().SetActive(s.testMode);
    } else if (s.fullScreen == AdFullScreen::RewardedVideo) {
        clipPanel_->color = Darker(s.creative.color, 0.8f);
        clipHeadline_->text = s.creative.headline;
        // The car crosses the clip every three seconds with a little bounce.
        double lap = std::fmod(s.clipElapsed / 3.0, 1.0);
        // Runs from the clip's left edge to its right edge: at 4.5 seconds lap is 0.5 and the car
        // is in the middle.
        float x = float(-480 + 960 * lap);
        float y = -140 + 6 * float(std::sin(s.clipElapsed * 12.0));
        clipCar_->GetComponent<RectTransform>()->SetAnchoredPosition({x, y});
        // A clip without length shows a full bar, which also avoids dividing by zero.
        clipProgress_->SetFillAmount(s.clipLength > 0 ? float(s.clipElapsed / s.clipLength) : 1.0f);
        countdown_->text = s.clipFinished ? "Reward earned" : fmt::format("Reward in {}", s.countdown);
        // The word changes because leaving before the end earns nothing.
        rewardedCloseLabel_->text = s.clipFinished ? "Close" : "Skip";
        rewardedClose_->SetActive(s.closeAvailable);
        clipTestMark_->gameObject().SetActive(s.testMode);
    }
}

}  // namespace engine
