/*
 * Loads the publisher's games document and its pictures, and serves the result to the
 * interstitial, the banner and the menu strip. Start runs Load, which fills lists that share one
 * position per game and then starts a coroutine per picture. Those coroutines report through
 * IconState and ScreenshotState, which IsReady, SetGameIndex and LoadingData read. Consumers wait
 * for IsReady before they read a game. The show and hide pairs each keep a request flag and a
 * reference to the copy on the canvas.
 */
#include "game/promo/more_game_data.h"

#include <algorithm>
#include <charconv>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/web.h"
#include "engine/net/web_picture.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "game/core/process_state.h"
#include "game/promo/more_games_document.h"
#include "game/services/remote_xml.h"
#include "game/services/ads_manager.h"

namespace game {

namespace {

void ResetInstance() { MoreGameData::Instance.Reset(); }
// The comma operator runs the registration during static initialisation and leaves true as the
// value; the constant exists to carry that call.
const bool g_resetRegistered = (AddProcessStateReset(&ResetInstance), true);

engine::Sprite WholePicture(const std::shared_ptr<engine::Texture>& tex) {
    return engine::Sprite::FromTexture(tex, {}, {0, 0}, 100.0f);
}

// The rating text as a star fill: 5 fills them all. False for text that is not a number.
bool RatingFill(const std::string& text, float& fill) {
    double r = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r')) ++b;
    // from_chars skips no leading whitespace, hence the loop above, and it ignores the locale, so
    // the decimal separator is a point everywhere.
    auto [end, ec] = std::from_chars(b, e, r);
    if (ec != std::errc() || end == b) return false;
    // "4.5" gives 2 * 4.5 / 10 = 0.9; "7" gives 1.4 and is cut to 1, and a negative rating becomes
    // 0.
    fill = std::clamp(float(2.0 * r / 10.0), 0.0f, 1.0f);
    // from_chars accepts "nan", and clamp passes it through because its comparisons are all false.
    // NaN differs from itself, so this returns false for it.
    return fill == fill;
}

}  // namespace

// The range test lets callers ask before Load has sized the lists, or with a position past their
// end; both count as not arrived.
bool MoreGameData::IconArrived(int i) const {
    return i >= 0 && i < int(IconState.size()) && IconState[size_t(i)] == Picture::Arrived;
}

// This follows gameIndex, so it can turn from true to false when SetGameIndex moves to a game
// whose icon is still loading. Wait again after a new pick.
bool MoreGameData::IsReady() const { return IconArrived(gameIndex); }

// Compares position by position and case-sensitively. "Word Quest" and "Word Puzzle" share "Word "
// and the "u" at position 6, which makes 6. One inserted letter shifts the rest and usually lowers
// the count sharply.
int MoreGameData::NameMatch(const std::string& productName, const std::string& gameName) {
    int n = 0;
    for (size_t p = 0; p < productName.size() && p < gameName.size(); ++p) n += productName[p] == gameName[p] ? 1 : 0;
    return n;
}

// Draws among the games whose icon has not failed, including those still loading, so the pick need
// not be ready yet.
void MoreGameData::SetGameIndex() {
    gameIndex = 0;
    gameRandomCount = 0;
    // Games whose icon failed are never featured.
    std::vector<int> candidates;
    for (int i = 0; i < count; ++i)
        if (i < int(IconState.size()) && IconState[size_t(i)] != Picture::Failed) candidates.push_back(i);
    // With no candidate the index stays 0. That position is either absent or not Arrived, so
    // IsReady stays false.
    if (candidates.empty()) return;
    const std::string& product = engine::BuildSettings::Current().productName;
    for (;;) {
        gameIndex = candidates[size_t(engine::Random::Range(0, int(candidates.size())))];
        const int match = NameMatch(product, GameName[size_t(gameIndex)]);
        engine::LogInfo("math Count :{}", match);
        // More than 10 equal positions count as too similar: 11 draws again, 10 is accepted. After
        // 30 repeats the next draw is taken whatever its match, so the loop ends even if the sole
        // candidate resembles this app.
        if (match > 10 && gameRandomCount < 30) {
            ++gameRandomCount;
            continue;
        }
        break;
    }
}

Orvanta::MoreGames_Loading::Data MoreGameData::LoadingData() const {
    Orvanta::MoreGames_Loading::Data d;
    d.account = AccountTitle;
    // Before the document is read count is 0, so the result holds just the account title and the
    // defaults.
    if (gameIndex < 0 || gameIndex >= count) return d;
    const auto i = size_t(gameIndex);
    d.title = GameName[i];
    d.downnloadLink = PlayStoreLink[i];
    if (Icons[i]) d.icon = WholePicture(Icons[i]);
    // The icon stands in until the screenshot has arrived, and for good if there is none or it
    // failed. A caller that wants the screenshot must ask again later.
    d.splash = ScreenshotState[i] == Picture::Arrived ? WholePicture(ScreenShots_Saved[i]) : d.icon;
    if (Rated[i]) {
        d.rated = RatingFill(RattingNum[i], d.rateValue);
        if (!d.rated) engine::LogWarning("more games: rating '{}' of {} is not a number; no stars shown", RattingNum[i], GameName[i]);
    }
    return d;
}

void MoreGameData::Awake() {
    // A later copy of the object gives way to the one that already holds the lists, so the
    // downloads are kept.
    if (Instance && Instance.get() != this) {
        engine::Destroy(&gameObject());
        return;
    }
    Instance = this;
    engine::MarkPersistent(&gameObject());
}

void MoreGameData::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the surviving loader.
    if (Instance.get() == this) Instance.Reset();
}

void MoreGameData::Start() {
    // Keeps a duplicate that still gets its Start from downloading a second time.
    if (Instance.get() != this) return;
    StartCoroutine(Load());
}

engine::Routine MoreGameData::Load() {
    const std::string url = URL.empty() ? engine::BuildSettings::Current().moreGamesUrl : URL;
    if (!DocumentConfigured(url, "more games", "remote.more_games")) co_return;
    engine::WebResult res = co_await engine::Web::Get(url);
    // A failed download leaves an empty body (the web client logged why): nothing is listed.
    if (!res.body.empty()) engine::LogInfo("{}", res.body);
    MoreGamesReading doc = ReadMoreGames(res.body, engine::BuildSettings::Current().appIdentifier);
    engine::LogInfo("{}", doc.bundleIdCount);
    const auto n = size_t(doc.elementLength);
    ElementLength = doc.elementLength;
    // The lists get one position per element of the document, this app's entry included, while
    // count covers just the listed games. With 5 elements, one of them this app, ElementLength is
    // 5, count is 4 and position 4 stays empty with state None.
    for (auto* list : {&GameIcon, &GameScreenshot, &PlayStoreLink, &RattingNum, &GameName, &GameBundleIds}) list->assign(n, {});
    Rated.assign(n, false);
    Icons.assign(n, nullptr);
    ScreenShots_Saved.assign(n, nullptr);
    IconState.assign(n, Picture::None);
    ScreenshotState.assign(n, Picture::None);
    count = 0;
    for (const MoreGame& g : doc.games) {
        const auto i = size_t(count++);
        GameIcon[i] = g.GameIcon;
        PlayStoreLink[i] = g.PlayStoreLink;
        GameName[i] = g.GameName;
        GameBundleIds[i] = g.bundleid;
        GameScreenshot[i] = g.GameScreenshot;
        RattingNum[i] = g.Rating;
        Rated[i] = g.hasRating;
    }
    if (res.ok && !doc.problem.empty()) engine::LogWarning("more games document {}: {}", engine::AddressForLog(url), doc.problem);
    // The games read before the break are in the lists, but no icon download starts, so no state
    // reaches Arrived and waiters on IsReady keep waiting.
    if (!doc.complete) co_return;  // nothing becomes ready
    for (size_t i = 0; i < n; ++i) {
        engine::LogInfo("process games");
        if (int(i) >= count) continue;
        StartCoroutine(LoadIcon(int(i)));
        if (!GameScreenshot[i].empty()) StartCoroutine(LoadScreenshot(int(i)));
    }
    co_await engine::WaitSeconds(5);
}

engine::Routine MoreGameData::LoadIcon(int i) {
    IconState[size_t(i)] = Picture::Loading;
    engine::PictureResult pic = co_await engine::WebPicture::Get(GameIcon[size_t(i)]);
    if (!pic.ok) {
        // The state must be Failed before SetGameIndex runs, or the same game could be drawn
        // again.
        IconState[size_t(i)] = Picture::Failed;
        // The featured game lost its icon: pick another one.
        if (i == gameIndex) SetGameIndex();
        co_return;
    }
    Icons[size_t(i)] = pic.texture;
    IconState[size_t(i)] = Picture::Arrived;
}

engine::Routine MoreGameData::LoadScreenshot(int i) {
    ScreenshotState[size_t(i)] = Picture::Loading;
    engine::PictureResult pic = co_await engine::WebPicture::Get(GameScreenshot[size_t(i)]);
    // A failed screenshot does not exclude the game, unlike a failed icon. Leaving Loading in
    // either case also ends the wait in the panel that shows this game.
    ScreenshotState[size_t(i)] = pic.ok ? Picture::Arrived : Picture::Failed;
    if (pic.ok) ScreenShots_Saved[size_t(i)] = pic.texture;
}

engine::GameObject* MoreGameData::Attach(const engine::Ref<engine::GameObject>& top,
                                         const engine::Ref<engine::GameObject>& bottom, const char* what) {
    engine::GameObject* canvas = AdsManager::Instance ? AdsManager::Instance->GetCanvas() : nullptr;
    if (!canvas) return nullptr;
    // The canvas that carries the AdsManager component gets the top template, a different canvas
    // the bottom one.
    const engine::Ref<engine::GameObject>& pick = canvas->GetComponent<AdsManager>() ? top : bottom;
    if (!pick) {
        engine::LogWarning("more games: no {} template in this scene", what);
        return nullptr;
    }
    engine::GameObject* copy = engine::Instantiate(*pick, canvas, false);
    // Makes the copy visible even if the template is kept inactive.
    copy->SetActive(true);
    return copy;
}

void MoreGameData::ShowMoreGamesInterstitial() {
    if (IsIntertitial) return;
    IsIntertitial = true;  // set before the canvas test: a request without a canvas blocks the next
    if (tempInterstitial) return;
    tempInterstitial = Attach(InterstitialTop, InterstitialBottom, "interstitial");
}

void MoreGameData::ShowMoreGamesBanner() {
    if (IsBanner) return;
    IsBanner = true;
    // A banner asked for during an interstitial is not attached later. The flag stays set, so
    // HideMoreGamesBanner has to run before another request can attach one.
    if (tempBanner || tempInterstitial) return;
    tempBanner = Attach(BannerTop, BannerBottom, "banner");
}

void MoreGameData::HideMoreGamesInterstitial() {
    IsIntertitial = false;
    if (!tempInterstitial) return;
    // Hides the copy at once, without relying on when the destruction takes effect. The reset
    // below lets the next request build a new copy.
    tempInterstitial->SetActive(false);
    engine::Destroy(tempInterstitial.get());
    tempInterstitial.Reset();
}

void MoreGameData::HideMoreGamesBanner() {
    IsBanner = false;
    if (!tempBanner) return;
    tempBanner->SetActive(false);
    engine::Destroy(tempBanner.get());
    tempBanner.Reset();
}

void MoreGameData::OpenUrl(const std::string& url) { engine::Platform::OpenURL(url); }

void MoreGameData::SetMoreGamePanel(int index) { engine::LogInfo("Index ={}", index); }

void MoreGameData::RemapRefs(const engine::CloneMap& map) {
    for (auto* r : {&InterstitialTop, &InterstitialBottom, &BannerTop, &BannerBottom}) map.Remap(*r);
}

}  // namespace game
