#include "engine/platform/build_settings.h"

#include <fstream>
#include <sstream>
#include <toml++/toml.h>

#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

BuildSettings& CurrentSettings() {
    static BuildSettings s;
    return s;
}

class Reader {
public:
    Reader(const toml::table& root, std::string_view source) : root_(root), source_(source) {}

    void Text(std::string_view path, std::string& out) {
        toml::node_view<const toml::node> node = root_.at_path(path);
        if (!node) return;
        if (auto v = node.value<std::string>()) out = *v;
        else LogWarning("{}: {} must be a text; using the built-in value", source_, path);
    }
    void Address(std::string_view path, std::string& out) {
        std::string v;
        Text(path, v);
        if (Accept(path, v)) out = v;
    }
    void AddressTable(std::string_view path, std::map<std::string, std::string, std::less<>>& out) {
        toml::node_view<const toml::node> node = root_.at_path(path);
        if (!node) return;
        const toml::table* t = node.as_table();
        if (!t) {
            LogWarning("{}: {} must be a table of addresses; ignored", source_, path);
            return;
        }
        for (auto&& [k, v] : *t) {
            std::string key(k.str()), full = fmt::format("{}.{}", path, key);
            auto s = v.value<std::string>();
            if (!s) {
                LogWarning("{}: {} must be a text; ignored", source_, full);
                continue;
            }
            if (Accept(full, *s)) out[key] = *s;
        }
    }

private:
    // Empty means "not configured"; anything else must be an address a browser or download may use.
    bool Accept(std::string_view path, const std::string& v) {
        if (v.empty() || Platform::IsOpenableURL(v)) return true;
        LogWarning("{}: {} is not an http or https address; left empty", source_, path);
        return false;
    }
    const toml::table& root_;
    std::string source_;
};

}  // namespace

std::string BuildSettings::SocialPage(std::string_view network) const {
    auto it = socialPages.find(network);
    return it == socialPages.end() ? std::string() : it->second;
}

std::string BuildSettings::PrivacyPolicyPage(std::string_view account) const {
    auto it = privacyPolicyPages.find(account);
    return it == privacyPolicyPages.end() ? std::string() : it->second;
}

BuildSettings BuildSettings::Parse(std::string_view text, std::string_view sourceName) {
    BuildSettings s;
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        LogError("Build settings {} are malformed (line {}, column {}: {}); using built-in defaults with no addresses",
                 sourceName, at.line, at.column, e.description());
        return s;
    }
    Reader r(root, sourceName);
    r.Text("app.identifier", s.appIdentifier);
    r.Text("app.product_name", s.productName);
    r.Address("remote.ads_data", s.adsDataUrl);
    r.Address("remote.games_catalogue", s.gamesCatalogueUrl);
    r.Address("remote.more_games", s.moreGamesUrl);
    r.Address("remote.more_games_fallback", s.moreGamesFallbackUrl);
    r.AddressTable("links.social", s.socialPages);
    r.AddressTable("links.privacy_policy", s.privacyPolicyPages);
    r.Text("ads.test_app_key", s.adsTestAppKey);
    r.Address("analytics.upload_url", s.analyticsUploadUrl);
    s.source = std::filesystem::path(sourceName);
    return s;
}

BuildSettings BuildSettings::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        LogError("Build settings {} cannot be read; using built-in defaults with no addresses", file.string());
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string());
}

const BuildSettings& BuildSettings::Current() { return CurrentSettings(); }
void BuildSettings::Use(BuildSettings settings) { CurrentSettings() = std::move(settings); }

}  // namespace engine
