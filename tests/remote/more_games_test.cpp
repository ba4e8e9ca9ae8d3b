// The more-games loader, the menu's strip and the featured-game interstitial, against a real local
// host; and the loader's pick and overlay rules on their own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/promo/more_game_data.h"
#include "game/promo/more_games_document.h"
#include "game/promo/more_games_loading.h"
#include "game/promo/more_games_main_menu.h"
#include "tests/remote/promo_fixture.h"

using namespace game;

namespace {

// Builds short XML game lists, serves them from the fixture's host and checks what the loader
// keeps, what the strip draws and what the interstitial shows. Two plain tests call the parser and
// the name comparison directly. The fixture tests need an order: document on the host, build
// settings, menu scene, then frames until the downloads are in. They then drive one shared loader
// whose flags carry over between calls, and as picks are random they check sets or near-certain
// outcomes.
struct Game {
    std::string bundle, name, icon;
    std::string extra;  // optional children, as markup
};
// Texts go in without escaping, so a name holding & or < would break the markup.
std::string MoreGamesDoc(const std::vector<Game>& games) {
    std::string doc = "<MoreGames>";
    for (const Game& g : games)
        doc += "<Game><bundleid>" + g.bundle + "</bundleid><GameIcon>" + g.icon + "</GameIcon><GameName>" + g.name +
               "</GameName><PlayStoreLink>https://store.example/" + g.bundle + "</PlayStoreLink>" + g.extra + "</Game>";
    return doc + "</MoreGames>";
}

// The strip names each entry's object after its game, so object names stand in for the titles.
std::vector<std::string> StripNames() {
    std::vector<std::string> out;
    for (auto* e : engine::FindObjectsOfType<Orvanta::MoreGamesList>()) out.push_back(e->gameObject().name);
    return out;
}

TEST(MoreGamesDocument, LeavesThisAppOutAndReadsTheOptionalChildren) {
    MoreGamesReading r = ReadMoreGames(MoreGamesDoc({{"a.one", "One", "i1", "<Rating>4.5</Rating>"},
                                                  {"org.wrenchway.game", "Wrenchway", "i0"},
                                                  {"a.two", "Two", "i2", "<GameScreenshot>s2</GameScreenshot>"}}),
                                       "org.wrenchway.game");
    EXPECT_TRUE(r.complete);
    // Both counts include this app's own entry: three elements and three bundle ids, but two games
    // kept.
    EXPECT_EQ(r.elementLength, 3);
    EXPECT_EQ(r.bundleIdCount, 3);
    ASSERT_EQ(r.games.size(), 2u);
    EXPECT_EQ(r.games[0].Rating, "4.5");
    EXPECT_TRUE(r.games[0].hasRating);
    EXPECT_EQ(r.games[0].GameScreenshot, "");
    EXPECT_EQ(r.games[1].GameName, "Two");
    EXPECT_EQ(r.games[1].GameScreenshot, "s2");
    EXPECT_FALSE(r.games[1].hasRating);

    // The second game stops after its bundle id. The reading keeps the finished first game, is
    // marked incomplete and names the bad entry counting from 1, hence game 2 for index 1.
    MoreGamesReading cut = ReadMoreGames("<MoreGames><Game><bundleid>a</bundleid><GameIcon>i</GameIcon><GameName>A</GameName>"
                                         "<PlayStoreLink>p</PlayStoreLink></Game><Game><bundleid>b</bundleid></Game></MoreGames>",
                                         "x");
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.games.size(), 1u);
    EXPECT_NE(cut.problem.find("game 2 has no GameIcon"), std::string::npos) << cut.problem;
}

TEST(MoreGameDataRules, NameMatchCountsEqualCharactersAtEachPosition) {
    EXPECT_EQ(MoreGameData::NameMatch("Wrenchway", "Wrenchway"), 9);
    EXPECT_EQ(MoreGameData::NameMatch("Wrenchway", "Wrenchway Pro"), 9);
    // Nine positions, of which the first (W against X) and the last (y against x) differ, leaving
    // 7.
    EXPECT_EQ(MoreGameData::NameMatch("Wrenchway", "Xrenchwax"), 7);
    EXPECT_EQ(MoreGameData::NameMatch("Wrenchway", ""), 0);
}

class MoreGames : public remote_test::PromoTest {
protected:
    MoreGameData& Loader() { return *MoreGameData::Instance; }
    // The document must be on the host before Open, as building the menu starts the download.
    // Settle waits for documents and pictures alike, since the icon addresses are known only once
    // the list has been read.
    void OpenWith(const std::string& doc) {
        host.Put("/more_games.xml", doc);
        engine::BuildSettings s;
        s.moreGamesUrl = host.Url("/more_games.xml");
        s.moreGamesFallbackUrl = "https://store.example/publisher";
        Open(s);
        Settle();
        Frames(2);
    }
    std::string Icon(const char* slug) const { return Picture(slug, "_icon.png"); }
};

TEST_F(MoreGames, OwnEntrySkippedAndAGameWithAFailedIconNeverShown) {
    engine::log::Capture log;
    // The broken icon's address is the XML document itself: it downloads with status 200 and fails
    // at decoding, not as a missing page.
    OpenWith(MoreGamesDoc({{"k.harbor", "Harbor Haul", Icon("harbor_haul")},
                        {"org.wrenchway.game", "Wrenchway", Icon("wrenchway")},
                        {"k.orchard", "Pixel Orchard", Icon("pixel_orchard")},
                        {"k.broken", "Broken Icon", host.Url("/more_games.xml")}}));
    MoreGameData& d = Loader();
    EXPECT_EQ(d.ElementLength, 4);
    EXPECT_EQ(d.count, 3);
    // The skipped own entry leaves no gap: the later games move up, and the last of the four slots
    // stays empty.
    EXPECT_EQ(d.GameName, (std::vector<std::string>{"Harbor Haul", "Pixel Orchard", "Broken Icon", ""}));
    EXPECT_EQ(host.Hits("/pictures/wrenchway_icon.png"), 0);
    EXPECT_EQ(log.Count("process games"), 4);
    EXPECT_EQ(d.IconState[2], MoreGameData::Picture::Failed);
    EXPECT_EQ(log.Count("picture " + host.Url("/more_games.xml") + " refused: not a PNG or JPEG picture"), 1);

    std::vector<std::string> strip = StripNames();
    EXPECT_FALSE(strip.empty());
    for (const std::string& n : strip) EXPECT_TRUE(n == "Harbor Haul" || n == "Pixel Orchard") << n;
    EXPECT_FALSE(Active("MoreGamesStripEmpty"));
    std::set<int> featured;
    // With two eligible games and even draws, the chance that 60 picks miss one of them is 2 x
    // 2^-60, so both 0 and 1 are expected. Index 2, the failed icon, must not turn up.
    for (int i = 0; i < 60; ++i) {
        d.SetGameIndex();
        featured.insert(d.gameIndex);
    }
    EXPECT_EQ(featured, (std::set<int>{0, 1}));
}

TEST_F(MoreGames, InterstitialShowsTheFeaturedGameWithItsScreenshotAndRating) {
    OpenWith(MoreGamesDoc({{"k.comet", "Comet Courier", Icon("comet_courier"),
                         "<GameScreenshot>" + Picture("comet_courier", "_shot.jpg") + "</GameScreenshot><Rating>4</Rating>"}}));
    EXPECT_EQ(StripNames(), (std::vector<std::string>{"Comet Courier"}));  // three draws, one game
    ASSERT_TRUE(Click("FeaturedGameButton"));
    Frames(2);
    auto* content = engine::FindObjectOfType<Orvanta::MoreGames_Loading>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->gameObject().name.rfind("InterstitialBottom", 0), 0u);  // the menu canvas is no facade
    ASSERT_TRUE(content->myData.has_value());
    EXPECT_EQ(content->title->text, "Comet Courier");
    EXPECT_EQ(content->account->text, "Korbel Games");
    // Rating 4 on a scale of 5 fills 4 / 5 = 0.8 of the stars.
    EXPECT_FLOAT_EQ(content->stars->fillAmount(), 0.8f);
    EXPECT_TRUE(content->stars->gameObject().activeSelf());
    ASSERT_TRUE(content->splash->overrideSprite.texture);
    EXPECT_EQ(content->splash->overrideSprite.texture->width, 480);
    EXPECT_EQ(content->icon->overrideSprite.pivot, engine::Vec2(0, 0));
    ASSERT_TRUE(Click("FeaturedDownloadButton"));
    EXPECT_EQ(engine::Platform::OpenedURLs(), (std::vector<std::string>{"https://store.example/k.comet"}));
    ASSERT_TRUE(Click("FeaturedExitButton"));
    Frames(1);
    EXPECT_EQ(engine::FindObjectOfType<Orvanta::MoreGames_Loading>(), nullptr);
    // A flag left set would make the next interstitial request do nothing.
    EXPECT_FALSE(Loader().IsIntertitial);
}

TEST_F(MoreGames, AGameWithoutScreenshotOrRatingShowsItsIconAndNoStars) {
    OpenWith(MoreGamesDoc({{"k.lantern", "Lantern Lane", Icon("lantern_lane"), "<Rating>many</Rating>"}}));
    ASSERT_TRUE(Click("FeaturedGameButton"));
    Frames(2);
    auto* content = engine::FindObjectOfType<Orvanta::MoreGames_Loading>();
    ASSERT_TRUE(content && content->myData);
    EXPECT_EQ(content->splash->overrideSprite.texture, content->icon->overrideSprite.texture);
    EXPECT_FALSE(content->stars->gameObject().activeSelf());
}

TEST_F(MoreGames, NothingListedLeavesTheStripEmptyAndDownloadOpensTheFallback) {
    // The own entry borrows another game's icon address, so the hit count below would reveal a
    // fetch made for the skipped entry.
    const std::string onlyUs = MoreGamesDoc({{"org.wrenchway.game", "Wrenchway", Icon("harbor_haul")}});
    // The first game is complete but the second has just a name. One bad entry keeps the whole
    // list out, so even the first game's icon is not fetched.
    host.Put("/cut.xml", "<MoreGames><Game><bundleid>k.a</bundleid><GameName>A</GameName><GameIcon>" + Icon("harbor_haul") +
                             "</GameIcon><PlayStoreLink>p</PlayStoreLink></Game><Game><GameName>B</GameName></Game></MoreGames>");
    // The number is how many log lines name the address: none for a valid list that holds just
    // this app, one for a cut document and one for a refused connection.
    const std::pair<std::string, int> cases[] = {
        {host.Url("/more_games.xml"), 0}, {host.Url("/cut.xml"), 1}, {remote_test::UnreachableUrl("/m.xml"), 1}};
    for (const auto& [url, linesNamingIt] : cases) {
        SCOPED_TRACE(url);
        engine::log::Capture log;
        host.Put("/more_games.xml", onlyUs);
        engine::BuildSettings s;
        s.moreGamesUrl = url;
        s.moreGamesFallbackUrl = "https://store.example/publisher";
        Open(s);
        Settle();
        Seconds(1);
        EXPECT_FALSE(Loader().IsReady());
        EXPECT_TRUE(StripNames().empty());
        EXPECT_TRUE(Active("MoreGamesStripEmpty"));
        EXPECT_EQ(log.Count(url), linesNamingIt);  // one clear line when something is wrong
        EXPECT_EQ(host.Hits("/pictures/harbor_haul_icon.png"), 0);
        ASSERT_TRUE(Click("FeaturedGameButton"));
        Frames(2);
        auto* content = engine::FindObjectOfType<Orvanta::MoreGames_Loading>();
        ASSERT_NE(content, nullptr);
        EXPECT_FALSE(content->myData.has_value());
        engine::Platform::ClearOpenedURLs();
        ASSERT_TRUE(Click("FeaturedDownloadButton"));
        EXPECT_EQ(engine::Platform::OpenedURLs(), (std::vector<std::string>{"https://store.example/publisher"}));
        ResetProcessState();  // the next case starts a new run
    }
}

TEST_F(MoreGames, OverlaysShowOnceUntilHiddenAndABannerWaitsForTheInterstitial) {
    OpenWith(MoreGamesDoc({{"k.harbor", "Harbor Haul", Icon("harbor_haul")}}));
    MoreGameData& d = Loader();
    auto count = [] { return engine::FindObjectsOfType<Orvanta::MoreGames_Loading>().size(); };
    d.ShowMoreGamesInterstitial();
    d.ShowMoreGamesInterstitial();
    EXPECT_EQ(count(), 1u);
    d.ShowMoreGamesBanner();  // no banner over the interstitial, but the request is remembered
    EXPECT_TRUE(d.IsBanner);
    EXPECT_FALSE(d.tempBanner);
    // Hiding the interstitial leaves the banner's own request flag set; HideMoreGamesBanner has to
    // clear it, even though no banner has been built yet.
    d.HideMoreGamesInterstitial();
    Frames(1);
    d.ShowMoreGamesBanner();  // still blocked until it is hidden
    EXPECT_FALSE(d.tempBanner);
    d.HideMoreGamesBanner();
    d.ShowMoreGamesBanner();
    ASSERT_TRUE(d.tempBanner);
    EXPECT_EQ(d.tempBanner->name.rfind("BannerBottom", 0), 0u);
    // The block works one way: a banner on show does not stop the interstitial.
    d.ShowMoreGamesInterstitial();
    EXPECT_TRUE(d.tempInterstitial);
    const engine::GameObject* first = d.tempInterstitial.get();
    d.HideMoreGamesInterstitial();
    Frames(1);
    d.ShowMoreGamesInterstitial();
    EXPECT_TRUE(d.tempInterstitial && d.tempInterstitial.get() != first);

    // Without the facade's canvas nothing shows, and the request blocks the next until hidden.
    d.HideMoreGamesInterstitial();
    AdsManager::Instance->SetCanvas(nullptr);
    d.ShowMoreGamesInterstitial();
    EXPECT_TRUE(d.IsIntertitial);
    EXPECT_FALSE(d.tempInterstitial);
    // Restoring the canvas is not enough: the failed request left IsIntertitial set, so the next
    // call builds nothing until the hide call clears it.
    AdsManager::Instance->SetCanvas(Obj("MenuCanvas"));
    d.ShowMoreGamesInterstitial();
    EXPECT_FALSE(d.tempInterstitial);
    d.HideMoreGamesInterstitial();
    d.ShowMoreGamesInterstitial();
    EXPECT_TRUE(d.tempInterstitial);
}

TEST_F(MoreGames, AFeaturedNameCloseToThisAppIsPickedAgainAtMostThirtyTimes) {
    OpenWith(MoreGamesDoc({{"k.twin", "Wrenchway Deluxe", Icon("harbor_haul")}, {"k.other", "Harbor Haul", Icon("harbor_haul")}}));
    MoreGameData& d = Loader();
    // Starts from a copy of the current settings so the addresses stay, and changes the name after
    // OpenWith because Open writes its own product name.
    engine::BuildSettings s = engine::BuildSettings::Current();
    s.productName = "Wrenchway Deluxe";
    engine::BuildSettings::Use(s);
    // The twin, index 0, now matches the product name in all 16 characters, so a pick of it is
    // drawn again and index 1 is expected in each of the 20 rounds.
    for (int i = 0; i < 20; ++i) {
        d.SetGameIndex();
        EXPECT_EQ(d.gameIndex, 1);  // 30 re-picks leave the twin a chance of 2^-30
    }
    d.GameName[1] = "Wrenchway Deluxe 2";  // both close: the thirtieth re-pick stands
    // With both names close, every re-pick is rejected up to the limit, so the counter ends at
    // exactly 30.
    d.SetGameIndex();
    EXPECT_EQ(d.gameRandomCount, 30);
}

}  // namespace
