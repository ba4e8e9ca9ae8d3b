// The remote advertising document: what is read from it, and what the loader stores and logs for
// good and bad answers of a real server.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "game/services/load_xml.h"
#include "tests/remote/publisher_host.h"

using namespace game;

using engine::Prefs;

namespace {

// Documents go straight into ReadAdsData first, where the ordered values, their log lines and the
// problem text are compared. The LoadXML component then fetches documents by URL, mostly from the
// fixture's local host, and the outcome is read back from Prefs and a captured log. The loader
// takes its address from BuildSettings, so the settings are put in place before it is created, and
// engine frames then drive the download. This document holds all eleven values, with the switches
// ahead of the identifiers.
const char kFull[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AdsData>
  <AdSettings><Banner>true</Banner><OnPlay>false</OnPlay><Pause>true</Pause><Home>1</Home><Replay>0</Replay><Exit>yes</Exit></AdSettings>
  <AdID_Android><AdmobBanner>ca-banner-7</AdmobBanner><AdmobInterstitials>ca-int-9</AdmobInterstitials><Heyzap>hz-1</Heyzap><Veltra>vt-2</Veltra><Analytics>an-3</Analytics></AdID_Android>
</AdsData>)";

using Pairs = std::vector<std::pair<std::string, std::string>>;
// Order and duplicates are kept, so comparing with a literal list also checks the sequence in
// which values would be stored.
Pairs KeysAndValues(const AdsDataReading& r) {
    Pairs out;
    for (auto& v : r.values) out.emplace_back(v.key, v.value);
    return out;
}

// These are the keys as stored, which can differ from the element names: the text of AdmobBanner
// goes under AdmobBannerID.
const char* kAllKeys[] = {"AdmobBannerID", "AdmobInterstitials", "Heyzap", "Veltra", "Analytics",
                          "Banner", "OnPlay", "Pause", "Home", "Replay", "Exit"};

TEST(AdsDataDocument, IdentifiersFirstThenSwitchesInTableOrderWithTheirLogLines) {
    AdsDataReading r = ReadAdsData(kFull);
    EXPECT_EQ(r.problem, "");
    // The document has AdSettings first, yet the identifiers must lead: the order comes from the
    // reader, not from the document.
    EXPECT_EQ(KeysAndValues(r), (Pairs{{"AdmobBannerID", "ca-banner-7"}, {"AdmobInterstitials", "ca-int-9"},
                                       {"Heyzap", "hz-1"}, {"Veltra", "vt-2"}, {"Analytics", "an-3"},
                                       {"Banner", "true"}, {"OnPlay", "false"}, {"Pause", "true"},
                                       {"Home", "1"}, {"Replay", "0"}, {"Exit", "yes"}}));
    std::vector<std::string> lines;
    for (auto& v : r.values) lines.push_back(v.logLine);
    // The log text is compared exactly: identifiers have a space on both sides of the equals sign,
    // switches only before it, and the label of AdmobInterstitials is not its key.
    EXPECT_EQ(lines, (std::vector<std::string>{"AdmobBannerID = ca-banner-7", "Admob InterStetials = ca-int-9",
                                               "Heyzap = hz-1", "Veltra = vt-2", "Analytics = an-3", "Banner =true",
                                               "OnPlay =false", "Pause =true", "Home =1", "Replay =0", "Exit =yes"}));
}

TEST(AdsDataDocument, ValuesAreTextContentVerbatimAndTheLastGroupWins) {
    AdsDataReading r = ReadAdsData(R"(<AdsData>
<AdSettings><Banner>on<b>ly</b> <![CDATA[<x>]]></Banner><OnPlay/><Pause>first</Pause><Home>  </Home><Replay> a &amp; b </Replay><Exit>e</Exit></AdSettings>
<AdSettings><Banner>b</Banner><OnPlay>o</OnPlay><Pause>second</Pause><Home>h</Home><Replay>r</Replay><Exit>e</Exit></AdSettings>
</AdsData>)");
    // Two groups of six switches give 12 values, none merged: Pause is at index 2 in the first
    // group and at 2 + 6 = 8 in the second.
    ASSERT_EQ(r.values.size(), 12u);
    // Text inside the nested element is joined in without its tags, and CDATA is taken literally:
    // "on", "ly", a space and "<x>" make "only <x>".
    EXPECT_EQ(r.values[0].value, "only <x>");
    // An empty element is a value of its own, not a missing child, so reading goes on past it.
    EXPECT_EQ(r.values[1].value, "");
    EXPECT_EQ(r.values[3].value, "  ");
    EXPECT_EQ(r.values[4].value, " a & b ");
    EXPECT_EQ(r.values[2].value, "first");
    EXPECT_EQ(r.values[8].value, "second");  // stored after "first"
}

TEST(AdsDataDocument, AMissingChildEndsTheWholeDocumentThere) {
    AdsDataReading r = ReadAdsData(R"(<AdsData>
<AdSettings><Banner>b</Banner><OnPlay>o</OnPlay><Pause>p</Pause><Home>h</Home><Replay>r</Replay><Exit>e</Exit></AdSettings>
<AdID_Android><AdmobBanner>ab</AdmobBanner><AdmobInterstitials>ai</AdmobInterstitials><Veltra>v</Veltra><Analytics>a</Analytics></AdID_Android>
</AdsData>)");
    // Identifiers are read first, so the missing Heyzap stops the reading after two values.
    // Veltra, Analytics and the complete AdSettings group are all given up, although that group
    // stands earlier in the document.
    EXPECT_EQ(KeysAndValues(r), (Pairs{{"AdmobBannerID", "ab"}, {"AdmobInterstitials", "ai"}}));
    EXPECT_NE(r.problem.find("Heyzap"), std::string::npos) << r.problem;
}

TEST(AdsDataDocument, BodiesWithoutAGroupYieldNothingAndSayWhy) {
    // The bodies fail at different depths: no content, no XML, an unclosed element, a known group
    // under the wrong root, the right root without a known group, and a well-formed page of
    // another kind.
    const char* cases[] = {
        "",
        "this is not xml",
        "<AdsData><AdSettings>",
        "<Ads><AdSettings><Banner>b</Banner></AdSettings></Ads>",
        "<AdsData><Other/></AdsData>",
        "<html><body>Service unavailable</body></html>",
    };
    for (const char* body : cases) {
        AdsDataReading r = ReadAdsData(body);
        EXPECT_TRUE(r.values.empty()) << body;
        EXPECT_NE(r.problem, "") << body;
    }
}

class AdsDataLoader : public remote_test::RemoteTest {
protected:
    // Starts a loader on `url` and runs until its download has been handled.
    void Run(const std::string& url) {
        engine::BuildSettings s;
        s.adsDataUrl = url;
        engine::BuildSettings::Use(s);
        engine::CreateObject("LoadXML")->AddComponent<LoadXML>();
        // The lambda runs a frame before it looks at the count, so the new component can start its
        // request before a count of zero is taken as finished. A failed assertion here leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(remote_test::PumpUntil(eng, [&] { return Frames(1), eng.FindService<engine::WebService>()->pending() == 0; }));
        Frames(2);
    }
    int StoredKeys() const {
        int n = 0;
        // Presence is counted, not content, so a key stored with an empty value would count too.
        for (const char* k : kAllKeys) n += Prefs::HasKey(k) ? 1 : 0;
        return n;
    }
};

TEST_F(AdsDataLoader, StoresEveryValueAsTextAndLogsTheDocument) {
    host.Put("/ads_data.xml", kFull);
    engine::log::Capture log;
    Run(host.Url("/ads_data.xml"));
    EXPECT_EQ(StoredKeys(), 11);
    EXPECT_EQ(Prefs::GetString("AdmobBannerID"), "ca-banner-7");
    EXPECT_EQ(Prefs::GetString("Exit"), "yes");
    EXPECT_TRUE(log.Contains("Loaded following XML <?xml"));
    EXPECT_TRUE(log.Contains("Admob InterStetials = ca-int-9"));
    // A single hit shows that the document was asked for once, with no repeat.
    EXPECT_EQ(host.Hits("/ads_data.xml"), 1);
}

TEST_F(AdsDataLoader, TheDownloadOutlivesTheFirstScene) {
    host.Put("/ads_data.xml", kFull);
    engine::BuildSettings s;
    s.adsDataUrl = host.Url("/ads_data.xml");
    engine::BuildSettings::Use(s);
    eng.RegisterScene("First", [] { engine::CreateObject("LoadXML")->AddComponent<LoadXML>(); });
    eng.RegisterScene("Next", [] {});
    eng.LoadSceneNow("First");
    // One frame lets the loader begin its request before its scene is replaced.
    Frames(1);
    eng.LoadSceneNow("Next");  // before the answer arrives
    // Exit is the last of the values in storing order, so once it is there the ones before it have
    // been stored as well.
    ASSERT_TRUE(remote_test::PumpUntil(eng, [&] { return Prefs::HasKey("Exit"); }));
    Frames(1);
    EXPECT_EQ(engine::FindObjectOfType<LoadXML>(), nullptr);  // gone once its work is done
}

TEST_F(AdsDataLoader, BadAnswersStoreNothingKeepEarlierValuesAndLogOneLine) {
    host.Put("/not-xml", "{\"ads\": true}");
    host.Put("/wrong-root", "<MoreGames><Game/></MoreGames>");
    host.Put("/empty", "");
    // The body is well-formed and has the right root, so only its 2 MiB of padding can get it
    // refused.
    host.Put("/huge", "<AdsData>" + std::string(2 * 1024 * 1024, ' ') + "</AdsData>");
    host.Put("/server-error", "<AdsData/>", "application/xml", 503);
    struct Case {
        std::string url;
        const char* logged;  // the one line that says what went wrong
    } cases[] = {
        {host.Url("/missing"), "ERROR: HTTP 404"},
        {host.Url("/server-error"), "ERROR: HTTP 503"},
        {remote_test::UnreachableUrl("/ads_data.xml"), "ERROR: Failed to connect"},
        {host.Url("/slow"), "ERROR: no answer within 1 s"},
        {host.Url("/huge"), "ERROR: body larger than"},
        {host.Url("/to-ftp"), "ERROR: redirected to an address that is not http or https"},
        {host.Url("/not-xml"), "not well-formed XML"},
        {host.Url("/wrong-root"), "holds no AdID_Android or AdSettings"},
        {host.Url("/empty"), "empty document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Banner is one of the counted keys, so after a bad answer the count must be exactly 1 and
        // the text still "kept".
        Prefs::SetString("Banner", "kept");
        // A new capture for each case keeps the lines of earlier cases out of the count.
        engine::log::Capture log;
        Run(c.url);
        EXPECT_EQ(Prefs::GetString("Banner"), "kept");
        EXPECT_EQ(StoredKeys(), 1);
        EXPECT_EQ(log.Count(c.logged), 1);
    }
}

}  // namespace
