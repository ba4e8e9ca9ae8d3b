/*
 * Downloads the advertising document, turns it into an ordered list of keys and values, and writes
 * that list to the log and the preference store. LoadXML::Start launches the Load coroutine, which
 * checks the address, awaits the download and passes the body to Store; Store gets the list from
 * ReadAdsData. The two tables decide which child elements are read and which preference key each
 * one fills. The loader object destroys itself at the end, whether or not anything was stored.
 */
#include "game/services/load_xml.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/web.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/xml.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "game/services/remote_xml.h"

namespace game {

namespace {

struct Child {
    const char* element;
    const char* key;
    const char* logPrefix;
};

// Table order is storing order.
constexpr Child kIds[] = {
    {"AdmobBanner", PrefKeys::AdmobBannerID, "AdmobBannerID = "},
    {"AdmobInterstitials", PrefKeys::AdmobInterstitials, "Admob InterStetials = "},
    {"Heyzap", PrefKeys::Heyzap, "Heyzap = "},
    {"Veltra", PrefKeys::Veltra, "Veltra = "},
    {"Analytics", PrefKeys::Analytics, "Analytics = "},
};
constexpr Child kSettings[] = {
    {"Banner", PrefKeys::Banner, "Banner ="},
    {"OnPlay", PrefKeys::OnPlay, "OnPlay ="},
    {"Pause", PrefKeys::Pause, "Pause ="},
    {"Home", PrefKeys::Home, "Home ="},
    {"Replay", PrefKeys::ReplayPlacement, "Replay ="},
    {"Exit", PrefKeys::Exit, "Exit ="},
};

// False when an element lacks a child: the reading of the whole document ends there.
template <size_t N>
bool Process(const std::vector<engine::XmlNode>& nodes, const char* group, const Child (&children)[N], AdsDataReading& out) {
    // Each element adds a full set of values. With two AdSettings elements the list holds every
    // settings key twice, and the later element's value is stored last.
    for (const engine::XmlNode& n : nodes) {
        for (const Child& c : children) {
            engine::XmlNode child = n.Child(c.element);
            if (!child) {
                out.problem = engine::Format("an {} element has no {}; nothing after it is stored", group, c.element);
                return false;
            }
            std::string value = child.Text();
            // Braced initialisers are evaluated left to right, so the log line is built before
            // value is moved from. Moving first would leave the log line with unspecified text.
            out.values.push_back({c.key, c.logPrefix + value, std::move(value)});
        }
    }
    // Also reached when there are no elements, so a document with only AdSettings still gets its
    // settings read.
    return true;
}

bool ProcessIDS(const std::vector<engine::XmlNode>& nodes, AdsDataReading& out) {
    return Process(nodes, "AdID_Android", kIds, out);
}
bool ProcessAdsSettings(const std::vector<engine::XmlNode>& nodes, AdsDataReading& out) {
    return Process(nodes, "AdSettings", kSettings, out);
}

}  // namespace

AdsDataReading ReadAdsData(std::string_view body) {
    AdsDataReading out;
    engine::XmlDocument doc;
    out.problem = doc.Load(body);
    if (!out.problem.empty()) return out;
    std::vector<engine::XmlNode> ids = doc.Select("/AdsData/AdID_Android");
    std::vector<engine::XmlNode> settings = doc.Select("/AdsData/AdSettings");
    if (ids.empty() && settings.empty()) {
        out.problem = engine::Format("root <{}> holds no AdID_Android or AdSettings under AdsData",
                                  doc.Root().Name());
        return out;
    }
    // A child missing among the identifiers also skips the settings, so problem keeps its first
    // cause.
    if (ProcessIDS(ids, out)) ProcessAdsSettings(settings, out);
    return out;
}

void LoadXML::Start() {
    // The download outlives a short first scene; the loader goes once it has been handled.
    engine::MarkPersistent(&gameObject());
    StartCoroutine(Load());
}

engine::Routine LoadXML::Load() {
    // Copied into the coroutine frame, so it is still valid for Store when the download resumes
    // the coroutine.
    const std::string url = engine::BuildSettings::Current().adsDataUrl;
    if (DocumentConfigured(url, "advertising document", "remote.ads_data")) {
        std::optional<std::string> body = DocumentBody(co_await engine::Web::Get(url));
        if (body) Store(*body, url);
    }
    engine::Destroy(&gameObject());
}

void LoadXML::Store(const std::string& body, const std::string& url) {
    AdsDataReading reading = ReadAdsData(body);
    for (const AdsDataValue& v : reading.values) {
        engine::LogInfo("{}", v.logLine);
        engine::Prefs::SetString(v.key, v.value);
    }
    // Comes after the storing loop: a document that breaks off halfway still leaves its earlier
    // values in the preferences.
    if (!reading.problem.empty())
        engine::LogWarning("advertising document {}: {}", engine::AddressForLog(url), reading.problem);
}

}  // namespace game
