#pragma once
// Settings fixed per build: identity, remote document addresses, outbound links, the ads test key
// and the analytics upload address. Read from config/wrenchway.toml (or --config); nothing here
// has an address compiled in, so a missing or broken file leaves every address empty.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct BuildSettings {
    std::string appIdentifier = "org.wrenchway.game";
    std::string productName = "Wrenchway";

    // Remote documents.
    std::string adsDataUrl;            // advertising settings document
    std::string gamesCatalogueUrl;     // games catalogue panel
    std::string moreGamesUrl;          // more-games strip and interstitial
    std::string moreGamesFallbackUrl;  // store page opened before any more-games data arrived

    // Outbound links. Social pages by network ("facebook", "youtube", "discord"); privacy-policy
    // pages by publisher account name as the policy button's enumeration spells it.
    std::map<std::string, std::string, std::less<>> socialPages;
    std::map<std::string, std::string, std::less<>> privacyPolicyPages;

    // Key the ad service starts with in test mode.
    std::string adsTestAppKey;
    // Where analytics batches are posted (a PostHog-compatible /batch/ endpoint); empty keeps the
    // log local. The project key goes in each batch; it is never logged.
    std::string analyticsUploadUrl;
    std::string analyticsProjectKey;

    // Where the values came from; empty when the built-in defaults are in use.
    std::filesystem::path source;

    // Empty when not configured (exact, case-sensitive names).
    std::string SocialPage(std::string_view network) const;
    std::string PrivacyPolicyPage(std::string_view account) const;

    // Never throws: a missing or malformed file logs one clear line and yields the defaults;
    // a single bad value logs its key and keeps that value's default. A file with
    // `extends = "base.toml"` starts from that file beside it and overrides what it names.
    static BuildSettings Load(const std::filesystem::path& file);
    static BuildSettings Parse(std::string_view text, std::string_view sourceName);
    // The file's text, or nothing with the reason in `error` (missing, a folder, unreadable).
    static std::optional<std::string> ReadFile(const std::filesystem::path& file, std::string& error);

    // The settings of this run; the defaults until the app installs loaded ones.
    static const BuildSettings& Current();
    static void Use(BuildSettings settings);
};

}  // namespace engine
