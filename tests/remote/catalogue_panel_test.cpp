// The games catalogue panel behind the menu's "More games" button, against a real local host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/core/pref_keys.h"
#include "game/promo/load_assets.h"
#include "game/promo/more_games_document.h"
#include "tests/remote/promo_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

// Game rows are turned into catalogue documents, which go straight into ReadGamesCatalogue first
// and are then served by the fixture's host to the panel opened from the menu. The panel tests
// open it, let the downloads settle and compare its slots, large pictures, stored keys and log
// lines. Simulated seconds are then stepped to either side of each switching time to check when
// pictures appear and go.
struct Game {
    std::string title, thumb, large, link;
};
// The iOS section comes first with an incomplete game, so a reader that did not go to Android
// would give a wrong count or stop early. A name in `drop` is left out of the second game only,
// which leaves a whole game on each side of the gap. Values go in unescaped, so they must not
// contain XML markup characters.
std::string Catalogue(const std::vector<Game>& games, const char* drop = nullptr) {
    std::string doc = "<MoreGames><iOS><Game><Title>elsewhere</Title></Game></iOS><Android>";
    for (size_t i = 0; i < games.size(); ++i) {
        const Game& g = games[i];
        doc += "<Game>";
        auto child = [&](const char* name, const std::string& v) {
            if (!(drop && i == 1 && std::string(name) == drop)) doc += "<" + std::string(name) + ">" + v + "</" + name + ">";
        };
        child("Title", g.title);
        child("Thumb", g.thumb);
        child("Large", g.large);
        child("PlayStoreLink", g.link);
        doc += "</Game>";
    }
    return doc + "</Android></MoreGames>";
}

TEST(CatalogueDocument, ReadsTheAndroidGamesAndStopsAtAMissingChild) {
    const std::vector<Game> games{{"A", "ta", "la", "sa"}, {"B", "tb", "lb", "sb"}, {"C", "tc", "lc", "sc"}};
    CatalogueReading full = ReadGamesCatalogue(Catalogue(games));
    EXPECT_EQ(full.problem, "");
    EXPECT_EQ(full.count, 3);
    ASSERT_EQ(full.games.size(), 3u);
    EXPECT_EQ(full.games[2].Title, "C");
    EXPECT_EQ(full.games[2].Thumb, "tc");

    CatalogueReading cut = ReadGamesCatalogue(Catalogue(games, "Large"));
    // The count covers all three Android games in the document, while the list ends with the game
    // where reading stopped; the third is never reached.
    EXPECT_EQ(cut.count, 3);
    ASSERT_EQ(cut.games.size(), 2u);
    // Children are read in the reader's own order: PlayStoreLink is written last in the document,
    // yet it is counted before the missing Large.
    EXPECT_EQ(cut.games[1].fields, 2);  // PlayStoreLink and Thumb were read
    EXPECT_NE(cut.problem.find("Large"), std::string::npos);

    // The second body has a complete-looking game directly under the root; without the Android
    // level it must not be found.
    for (const char* bad : {"", "<MoreGames><Game><Title>t</Title></Game></MoreGames>", "not <xml", "<Games/>"}) {
        CatalogueReading r = ReadGamesCatalogue(bad);
        EXPECT_TRUE(r.games.empty()) << bad;
        EXPECT_NE(r.problem, "") << bad;
    }
}

class CataloguePanel : public remote_test::PromoTest {
protected:
    LoadAssets* OpenPanel(const std::string& url) {
        engine::BuildSettings s;
        s.gamesCatalogueUrl = url;
        // The address has to be in the settings when the menu opens, because the click passes none
        // to the panel.
        Open(s);
        EXPECT_TRUE(Click("MoreGamesButton"));
        Frames(1);
        auto* panel = engine::FindObjectOfType<LoadAssets>();
        // A fatal assertion cannot be used in a function that returns a value, hence EXPECT here
        // and above.
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    static const engine::Sprite& SlotSprite(LoadAssets& p, int i) {
        return p.GamesIcon[size_t(i)]->GetComponent<engine::Image>()->sprite;
    }
    // An empty texture and the placeholder's own texture both count as not arrived.
    static bool LargeArrived(LoadAssets& p, int i) {
        const auto& t = p.LargeGame[size_t(i)]->texture;
        return t && t != engine::SpriteLibrary::Find(content::promo::kPlaceholder);
    }
};

TEST_F(CataloguePanel, FillsEachSlotFromItsOwnPictureAndAFailedPictureKeepsThePlaceholder) {
    // Each fault sits beside good pictures: the second game has a missing thumbnail, and the third
    // has the XML document itself as its large picture. A failure must therefore stay within its
    // own slot and its own size.
    host.Put("/catalogue.xml", Catalogue({{"Harbor Haul", Picture("harbor_haul", "_thumb.png"), Picture("harbor_haul", "_large.jpg"), "https://store.example/1"},
                                          {"Pixel Orchard", host.Url("/pictures/gone.png?sig=abc"), Picture("pixel_orchard", "_large.jpg"), "https://store.example/2"},
                                          {"Comet Courier", Picture("comet_courier", "_thumb.png"), host.Url("/catalogue.xml"), "https://store.example/3"}}));
    engine::log::Capture log;
    LoadAssets* panel = OpenPanel(host.Url("/catalogue.xml"));
    // The strip widened by 80 for each of the six entries the scene lists, before any answer.
    EXPECT_FLOAT_EQ(panel->Panel->rect().width, 520.0f + 6 * 80.0f);
    Settle();

    EXPECT_TRUE(Active("Android"));
    ASSERT_EQ(panel->OpenURL.size(), 3u);
    EXPECT_EQ(panel->GameTitle[2], "Comet Courier");
    for (int i : {0, 2}) {
        const engine::Sprite& s = SlotSprite(*panel, i);
        ASSERT_TRUE(s.texture) << i;
        EXPECT_EQ(s.rect, (engine::Rect{0, 0, 160, 101}));
        EXPECT_EQ(s.pivot, engine::Vec2(0, 0));
        EXPECT_EQ(panel->Tex[size_t(i)], s.texture);
    }
    EXPECT_EQ(SlotSprite(*panel, 1).name, content::promo::kPlaceholder);
    // A failed thumbnail leaves its entry empty at its own index, so the third game's texture
    // stays at index 2 and does not move up.
    EXPECT_EQ(panel->Tex[1], nullptr);
    EXPECT_TRUE(LargeArrived(*panel, 0));
    EXPECT_TRUE(LargeArrived(*panel, 1));
    EXPECT_FALSE(LargeArrived(*panel, 2));  // the document is not a picture
    // The text has "failed" right after ".png", so it matches only if the query was cut from the
    // logged address.
    EXPECT_EQ(log.Count(host.Url("/pictures/gone.png") + " failed: HTTP 404"), 1);
    EXPECT_EQ(log.Count("picture " + host.Url("/catalogue.xml") + " refused"), 1);
    for (const std::string& line : log.Lines())  // only the document itself, as logged, carries the query
        EXPECT_TRUE(line.find("sig=abc") == std::string::npos || line.rfind("Loaded following XML", 0) == 0) << line;
    // Slots beyond the document stay out of sight.
    EXPECT_FALSE(Active("GamesIcon4"));
    // Preference keys count games from 0 while scene objects count from 1: the third game has key
    // index 2, and LargeImage1 belongs to the first game.
    EXPECT_EQ(Prefs::GetString(PrefKeys::PlayStoreLink(2)), "https://store.example/3");
    EXPECT_EQ(Prefs::GetString(PrefKeys::Thumb(0)), Picture("harbor_haul", "_thumb.png"));
    EXPECT_EQ(Prefs::GetString(PrefKeys::Large(1)), Picture("pixel_orchard", "_large.jpg"));

    // Opening a game hands its store page to the link opener; closing hides the panel.
    ASSERT_TRUE(Click("LargeImage1"));
    // The whole list is compared, so the click must have opened one link and nothing else.
    EXPECT_EQ(engine::Platform::OpenedURLs(), (std::vector<std::string>{"https://store.example/1"}));
    ASSERT_TRUE(Click("CatalogueCloseButton"));
    EXPECT_FALSE(panel->gameObject().activeSelf());
    EXPECT_TRUE(log.Contains("Quit MoreGames Panel"));
}

TEST_F(CataloguePanel, PickingAGameSwapsTheLargePicturesOnTheirTimings) {
    host.Put("/catalogue.xml", Catalogue({{"A", Picture("harbor_haul", "_thumb.png"), Picture("harbor_haul", "_large.jpg"), "s1"},
                                          {"B", Picture("lantern_lane", "_thumb.png"), Picture("lantern_lane", "_large.jpg"), "s2"}}));
    LoadAssets* panel = OpenPanel(host.Url("/catalogue.xml"));
    Settle();
    // Views are numbered from 1 like the scene's objects, so 1 is subtracted for the array.
    auto view = [&](int k) { return panel->LargeImage[size_t(k - 1)].get(); };
    auto outs = [&](int k) { return view(k)->GetComponent<engine::Animator>()->TriggerCount("Out"); };
    ASSERT_TRUE(view(1)->activeSelf());

    ASSERT_TRUE(Click("GamesIcon2"));
    EXPECT_FALSE(Active("Selecter1"));
    EXPECT_TRUE(Active("Selecter2"));
    EXPECT_EQ(outs(1), 1);
    // The checks straddle the two marks: 0.15 s is before the 0.2 s entry, 0.15 + 0.1 = 0.25 s is
    // after it, and a further 0.3 s gives 0.55 s, past the 0.5 s exit. For a while both pictures
    // are active.
    Seconds(0.15);
    EXPECT_FALSE(view(2)->activeSelf());
    Seconds(0.1);
    EXPECT_TRUE(view(2)->activeSelf());  // after 0.2 s
    EXPECT_TRUE(view(1)->activeSelf());
    Seconds(0.3);
    EXPECT_FALSE(view(1)->activeSelf());  // after 0.5 s

    // The game already shown: its picture plays "Out" and goes.
    ASSERT_TRUE(Click("GamesIcon2"));
    // The trigger count adds up over the view's life, so 1 means that the second picture had not
    // been sent out before this click.
    EXPECT_EQ(outs(2), 1);
    Seconds(0.55);
    EXPECT_FALSE(view(2)->activeSelf());
    EXPECT_TRUE(Active("Selecter2"));
}

TEST_F(CataloguePanel, BadAnswersKeepTheSectionHiddenAndTheEntranceStillPlays) {
    host.Put("/cut.xml", Catalogue({{"A", Picture("harbor_haul", "_thumb.png"), "la", "sa"},
                                    {"B", Picture("pixel_orchard", "_thumb.png"), "lb", "sb"}}, "Large"));
    host.Put("/html", "<html><body>maintenance</body></html>", "text/html");
    struct Case {
        std::string url;
        const char* logged;
        int linksKept;  // PlayStoreLink keys written before the reading stopped
    } cases[] = {
        {remote_test::UnreachableUrl("/catalogue.xml"), "ERROR: Failed to connect", 0},
        {host.Url("/slow"), "ERROR: no answer within 1 s", 0},
        {host.Url("/html"), "holds no MoreGames/Android/Game", 0},
        {host.Url("/cut.xml"), "game 2 has no Large", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        engine::log::Capture log;
        LoadAssets* panel = OpenPanel(c.url);
        Settle();
        Seconds(5);
        // The entrance is triggered once even though no catalogue came, so the panel does not
        // depend on a good answer to appear.
        EXPECT_EQ(panel->anim->TriggerCount("In"), 1);
        EXPECT_FALSE(Active("Android"));
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(Prefs::HasKey(PrefKeys::PlayStoreLink(0)), c.linksKept > 0);
        // In the cut document the second game's link is stored too, because it is read before the
        // missing Large; the other cases store no link.
        EXPECT_EQ(Prefs::HasKey(PrefKeys::PlayStoreLink(1)), c.linksKept > 1);
        EXPECT_FALSE(Prefs::HasKey(PrefKeys::Large(1)));
        // The cut document does give a thumbnail for its first game, yet a reading that ended in a
        // problem must not start downloads.
        EXPECT_EQ(host.Hits("/pictures/harbor_haul_thumb.png"), 0);  // no picture is fetched
        // An empty store for the next case keeps keys written by this one from being mistaken for
        // its own.
        store = engine::PrefStore::OpenInMemory();
        Prefs::Use(store.get());
    }
}

}  // namespace
