/*
 * Turns a TOML settings file into a BuildSettings value and holds the one the program runs with.
 * Load goes from ReadFile to ParseTable to ReadOnto, doing the same for a file named by extends
 * first so that its result becomes the starting value; Parse starts from text already in memory
 * and skips the disk. ReadOnto asks Reader for one dotted path after another, and Reader remembers
 * each path so that leftovers can be reported at the end. Load and Parse only return a value:
 * Current() changes when Use installs one.
 */
#include "engine/platform/build_settings.h"

#include <algorithm>
#include <fstream>
#include <vector>
#include <sstream>
#include <toml++/toml.h>

#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

// Built with the defaults on first call, so Current() works before Use. Use assigns into this same
// object: a reference held from Current() stays valid and sees the new values.
BuildSettings& CurrentSettings() {
    static BuildSettings s;
    return s;
}

// Holds the table by reference, so the table must outlive the reader. Each read records its path
// before looking it up, so a key with a wrong type gets its own warning and is not logged again as
// unknown.
class Reader {
public:
    Reader(const toml::table& root, std::string_view source) : root_(root), source_(source) {
        known_.emplace_back("extends");  // taken by Load before the reads
    }

    void Text(std::string_view path, std::string& out) {
        known_.emplace_back(path);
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
    // Only the table's own path is recorded, which is enough for Walk to pass over everything
    // inside it, whatever the entry names.
    void AddressTable(std::string_view path, std::map<std::string, std::string, std::less<>>& out) {
        known_.emplace_back(path);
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
            // Entries merge by name: if the base lists facebook and youtube and this file lists
            // only youtube, facebook stays. A rejected address leaves an earlier entry of that
            // name in place.
            if (Accept(full, *s)) out[key] = *s;
        }
    }

    // Every key of the file that none of the reads above took is logged: a misspelt key or a
    // section written as a value would otherwise be dropped without a word.
    void ReportUnused() const { Walk(root_, ""); }

private:
    void Walk(const toml::table& table, const std::string& prefix) const {
        for (auto&& [k, v] : table) {
            const std::string path = prefix + std::string(k.str());
            if (std::find(known_.begin(), known_.end(), path) != known_.end()) continue;
            // A section is a proper prefix of a recorded path that ends at a dot: "remote" matches
            // "remote.ads_data", while "ad" does not match "ads.test_app_key" because an "s"
            // follows it. The size test comes first so that the character looked at exists.
            const bool isSection = std::any_of(known_.begin(), known_.end(), [&](const std::string& kp) {
                return kp.size() > path.size() && kp.compare(0, path.size(), path) == 0 && kp[path.size()] == '.';
            });
            if (!isSection) {
                LogWarning("{}: {} is not a setting of this game; ignored", source_, path);
            } else if (const toml::table* sub = v.as_table()) {
                Walk(*sub, path + ".");
            } else {
                LogWarning("{}: {} must be a table of settings; ignored", source_, path);
            }
        }
    }

    // Empty means "not configured"; anything else must be an address a browser or download may use.
    bool Accept(std::string_view path, const std::string& v) {
        if (v.empty() || Platform::IsOpenableURL(v)) return true;
        LogWarning("{}: {} is not an http or https address; left empty", source_, path);
        return false;
    }
    const toml::table& root_;
    std::string source_;
    std::vector<std::string> known_;
};

}  // namespace

std::string BuildSettings::SocialPage(std::string_view network) const {
    // A string_view can be looked up directly because the map's comparator is std::less<>. An
    // unknown name and a page configured as empty look the same to the caller.
    auto it = socialPages.find(network);
    return it == socialPages.end() ? std::string() : it->second;
}

std::string BuildSettings::PrivacyPolicyPage(std::string_view account) const {
    auto it = privacyPolicyPages.find(account);
    return it == privacyPolicyPages.end() ? std::string() : it->second;
}

namespace {

// Malformed text is logged here, so callers need only pick their fallback: the defaults for a main
// file, or the file's own values over the defaults when it was the base that failed.
std::optional<toml::table> ParseTable(std::string_view text, std::string_view sourceName) {
    try {
        return toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        LogError("Build settings {} are malformed (line {}, column {}: {}); using built-in defaults with no addresses",
                 sourceName, at.line, at.column, e.description());
        return std::nullopt;
    }
}

// Reads what `root` sets over `s`: a key the file leaves out keeps the value `s` came with.
BuildSettings ReadOnto(BuildSettings s, const toml::table& root, std::string_view sourceName) {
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
    r.Text("analytics.project_key", s.analyticsProjectKey);
    // Must stay after the last read; a key read below this would be logged as unknown.
    r.ReportUnused();
    // Replaces the source a base brought along, so a variant reports its own path.
    s.source = std::filesystem::path(sourceName);
    return s;
}

}  // namespace

BuildSettings BuildSettings::Parse(std::string_view text, std::string_view sourceName) {
    auto root = ParseTable(text, sourceName);
    // A default result has an empty source, which tells it apart from a file that parsed but set
    // nothing.
    if (!root) return {};
    if (root->contains("extends"))
        LogWarning("{}: extends is followed only in a settings file read from disk; ignored", sourceName);
    return ReadOnto({}, *root, sourceName);
}

std::optional<std::string> BuildSettings::ReadFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // Checked before opening because on some systems a folder opens as a stream and fails only
    // when read. The error_code overload reports trouble without throwing.
    if (std::filesystem::is_directory(file, ec)) {
        error = fmt::format("{} is a folder, not a settings file", file.string());
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{} cannot be read ({})", file.string(),
                            std::filesystem::exists(file, ec) ? "permission denied" : "no such file");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file sets failbit on text, which is not tested, so it yields an empty string and
    // not an error.
    text << in.rdbuf();
    if (in.bad()) {
        error = fmt::format("{} cannot be read", file.string());
        return std::nullopt;
    }
    return text.str();
}

BuildSettings BuildSettings::Load(const std::filesystem::path& file) {
    std::string error;
    auto text = ReadFile(file, error);
    if (!text) {
        LogError("Build settings {}; using built-in defaults with no addresses", error);
        return {};
    }
    auto root = ParseTable(*text, file.string());
    if (!root) return {};
    // `extends = "other.toml"` (beside this file) starts from that file's settings, so a variant
    // names only what it changes. One level only: the base's own `extends` is not followed.
    BuildSettings base;
    if (auto ext = (*root)["extends"]) {
        auto name = ext.value<std::string>();
        if (!name || name->empty()) {
            LogWarning("{}: extends must name a settings file; ignored", file.string());
        } else {
            // For config/a.toml, "base.toml" becomes config/base.toml; an absolute name replaces
            // the folder altogether.
            const std::filesystem::path basePath = file.parent_path() / *name;
            std::string baseError;
            auto baseText = ReadFile(basePath, baseError);
            if (!baseText) {
                LogError("Build settings {} extends {}; reading only its own values", file.string(), baseError);
            } else if (auto baseRoot = ParseTable(*baseText, basePath.string())) {
                if (baseRoot->contains("extends"))
                    LogWarning("{}: extends is followed one level only; ignored here", basePath.string());
                base = ReadOnto({}, *baseRoot, basePath.string());
            }
        }
    }
    return ReadOnto(std::move(base), *root, file.string());
}

const BuildSettings& BuildSettings::Current() { return CurrentSettings(); }
void BuildSettings::Use(BuildSettings settings) { CurrentSettings() = std::move(settings); }

}  // namespace engine
