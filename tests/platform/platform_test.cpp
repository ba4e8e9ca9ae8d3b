/*
 * Checks address opening, build settings, the data folder and the quit request by calling the
 * engine and comparing its return values, the files it leaves and the captured log. Platform holds
 * process-wide state (headless switch, opener, list of opened addresses, data folder override), so
 * the tests that change it put it back for the next one. A log::Capture has to exist before the
 * call it observes, since it is asked afterwards for the lines that call produced. The settings
 * tests use both the shipped config folder and small texts written here to provoke particular
 * problems.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives a test its own empty folder. The process id keeps parallel runs apart: "opener" in process
// 4321 becomes ww_platform_opener_4321. Leftovers under the same name are deleted first, and the
// caller removes the folder when done.
fs::path FreshDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / fmt::format("ww_platform_{}_{}", name, ::getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A file that cannot be opened reads as an empty string, so a missing result shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets headless mode for one scope. The destructor also runs when an ASSERT leaves the test early.
// It returns to fixed values and not to the previous ones, so two guards must not be nested.
struct HeadlessGuard {
    HeadlessGuard(bool on) {
        Platform::SetHeadless(on);
        Platform::ClearOpenedURLs();
    }
    ~HeadlessGuard() {
        Platform::SetHeadless(true);
        // A test may have pointed the opener at a script in a folder it then deletes; later tests
        // must not inherit that path.
        Platform::SetOpener("xdg-open");
        Platform::ClearOpenedURLs();
    }
};

}  // namespace

TEST(OpenURL, OnlyHttpAndHttpsAddressesAreAccepted) {
    HeadlessGuard g(true);
    // The rows fix the rules: the scheme may be in capitals, user and port are allowed, the host
    // must not be empty, and a space, a line break or a character before the scheme refuses the
    // address.
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://www.example.org/page", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/a?b=c#d", true},
        {"https://user@example.org:8080/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.org", false},
        {"ftp://example.org/", false},
        {"example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {" https://example.org", false},
        {"-https://example.org", false},
    };
    log::Capture cap;
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::OpenURL(c.url), c.ok) << c.url;
    }
    // Built in table order, so the comparison below checks the order and the exact text too; the
    // row with the capital HTTPS must be recorded as it was passed in.
    std::vector<std::string> accepted;
    for (const auto& c : cases)
        if (c.ok) accepted.push_back(c.url);
    EXPECT_EQ(Platform::OpenedURLs(), accepted);
    // One refusal line per bad row: 16 rows less 4 accepted leaves 12.
    EXPECT_EQ(cap.Count("OpenURL refused"), int(std::size(cases) - accepted.size()));
    // The line break must appear escaped as \x0a, so that an address cannot start a log line of
    // its own.
    EXPECT_TRUE(cap.Contains("OpenURL refused \"https://example.org/\\x0a--new-window\""));
}

// The opener must receive the address as one argument, untouched by any shell.
TEST(OpenURL, SpawnsOpenerWithTheAddressAsSingleArgument) {
    fs::path dir = FreshDir("opener");
    // The script leaves its arguments in args.txt; the marker is a file that must never come into
    // being.
    fs::path script = dir / "opener.sh", out = dir / "args.txt", marker = dir / "pwned";
    {
        std::ofstream s(script);
        // Writes the argument count and then each argument, with | after each. The text goes to a
        // .tmp file that mv renames, so args.txt appears only when complete and the waiting loop
        // below cannot read half of it.
        s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << ".tmp' && mv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    // The block above has closed the stream by now, so the script is complete and no longer open
    // for writing when it is started.
    fs::permissions(script, fs::perms::owner_all);
    HeadlessGuard g(false);
    Platform::SetOpener(script.string());

    // The characters &, $(), ; and backticks mean something to a shell. If one handled this
    // address, the text in args.txt would differ from it.
    std::string url = "https://example.org/a?b=1&c=$(touch%20" + marker.string() + ");`id`";
    EXPECT_FALSE(Platform::OpenURL("file://" + marker.string()));
    ASSERT_TRUE(Platform::OpenURL(url));
    // The script runs as a separate process, so its file may appear after OpenURL has returned.
    // The wait is at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadAll(out), "1|" + url + "|");
    EXPECT_FALSE(fs::exists(marker));

    log::Capture cap;
    // An acceptable address still returns false when the opener itself cannot be started.
    Platform::SetOpener((dir / "missing-opener").string());
    EXPECT_FALSE(Platform::OpenURL("https://example.org/"));
    EXPECT_TRUE(cap.Contains("OpenURL: could not start"));
    fs::remove_all(dir);
}

TEST(BuildSettings, ShippedFileHasTheBuildIdentityAndLinks) {
    log::Capture cap;
    BuildSettings s = BuildSettings::Load(fs::path(WW_SOURCE_DIR) / "config" / "wrenchway.toml");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cap.Lines().empty()) << cap.Lines().front();
    EXPECT_EQ(s.appIdentifier, "org.wrenchway.game");
    EXPECT_EQ(s.productName, "Wrenchway");
    EXPECT_EQ(s.adsTestAppKey, "e4b7a2d58");
    EXPECT_TRUE(s.analyticsUploadUrl.empty());
    for (const char* net : {"facebook", "youtube", "discord"}) EXPECT_TRUE(Platform::IsOpenableURL(s.SocialPage(net))) << net;
    // Names are matched with their exact case, and an unknown name gives an empty string.
    EXPECT_EQ(s.SocialPage("Facebook"), "");
    for (const char* acc : {"Korbel", "OrvantaStudios", "Drusel", "Mirrow", "Elbrin", "Quorin", "Hestle", "Ulvane", "Nimtho"})
        EXPECT_TRUE(Platform::IsOpenableURL(s.PrivacyPolicyPage(acc))) << acc;
    EXPECT_EQ(s.PrivacyPolicyPage("Elbrin"), s.PrivacyPolicyPage("Mirrow"));
    EXPECT_EQ(s.PrivacyPolicyPage("Ulvane"), s.PrivacyPolicyPage("Hestle"));
    EXPECT_EQ(s.PrivacyPolicyPage("None"), "");
    for (const auto* u : {&s.adsDataUrl, &s.gamesCatalogueUrl, &s.moreGamesUrl, &s.moreGamesFallbackUrl})
        EXPECT_TRUE(Platform::IsOpenableURL(*u)) << *u;
}

TEST(BuildSettings, BrokenInputFallsBackToSafeDefaultsWithALogLine) {
    {
        log::Capture cap;
        BuildSettings s = BuildSettings::Parse("[remote]\nads_data = \"https://a.example/x.xml\n[ads", "bad.toml");
        EXPECT_TRUE(cap.Contains("Build settings bad.toml are malformed (line 2"));
        EXPECT_EQ(s.adsDataUrl, "");
        EXPECT_EQ(s.appIdentifier, "org.wrenchway.game");
        EXPECT_TRUE(s.socialPages.empty());
        EXPECT_EQ(s.adsTestAppKey, "");
        EXPECT_TRUE(s.source.empty());
    }
    {
        log::Capture cap;
        BuildSettings s = BuildSettings::Load("/nonexistent/wrenchway.toml");
        EXPECT_TRUE(cap.Contains("Build settings /nonexistent/wrenchway.toml cannot be read"));
        EXPECT_EQ(s.moreGamesUrl, "");
    }
    {
        // One bad value costs only that value.
        log::Capture cap;
        BuildSettings s = BuildSettings::Parse(R"toml(
            [remote]
            ads_data = "file:///etc/passwd"
            more_games = "https://files.example/more.xml"
            games_catalogue = 42
            [links.social]
            facebook = "javascript:alert(1)"
            youtube = "https://www.youtube.com/@w"
            [links]
            privacy_policy = "https://x.example"
        )toml", "mixed.toml");
        // Each rejected value reads as empty, while more_games and youtube, which stand beside bad
        // ones, survive.
        EXPECT_EQ(s.adsDataUrl, "");
        EXPECT_EQ(s.moreGamesUrl, "https://files.example/more.xml");
        EXPECT_EQ(s.gamesCatalogueUrl, "");
        EXPECT_EQ(s.SocialPage("facebook"), "");
        EXPECT_EQ(s.SocialPage("youtube"), "https://www.youtube.com/@w");
        // privacy_policy is given as a text where a table of pages is expected, so there are no
        // pages at all.
        EXPECT_TRUE(s.privacyPolicyPages.empty());
        EXPECT_TRUE(cap.Contains("mixed.toml: remote.ads_data is not an http or https address"));
        EXPECT_TRUE(cap.Contains("mixed.toml: remote.games_catalogue must be a text"));
        EXPECT_TRUE(cap.Contains("mixed.toml: links.social.facebook is not an http or https address"));
        EXPECT_TRUE(cap.Contains("mixed.toml: links.privacy_policy must be a table"));
    }
}

// A variant file names only what it changes; the rest comes from the file it extends.
TEST(BuildSettings, AVariantExtendsItsBaseOneLevelDeep) {
    {
        log::Capture cap;
        const fs::path config = fs::path(WW_SOURCE_DIR) / "config";
        BuildSettings base = BuildSettings::Load(config / "wrenchway.toml");
        BuildSettings local = BuildSettings::Load(config / "local-promo.toml");
        EXPECT_TRUE(cap.Lines().empty()) << cap.Lines().front();
        EXPECT_EQ(local.adsDataUrl, "http://127.0.0.1:8642/ads_data.xml");
        EXPECT_EQ(local.socialPages, base.socialPages);
        EXPECT_EQ(local.privacyPolicyPages, base.privacyPolicyPages);
        EXPECT_EQ(local.adsTestAppKey, base.adsTestAppKey);
        // source names the file that was asked for, not the base it extends.
        EXPECT_EQ(local.source, config / "local-promo.toml");
    }
    const fs::path dir = fs::temp_directory_path() / ("ww-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so each file is complete before
    // Load reads it.
    auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
    // The files form a chain, over to base to root, to show where following stops; lost names a
    // base that does not exist.
    write("root.toml", "[ads]\ntest_app_key = \"root\"\n");
    write("base.toml", "extends = \"root.toml\"\n[links.social]\nyoutube = \"https://y.example/a\"\n[remote]\nmore_games = \"https://m.example/b.xml\"\n");
    write("over.toml", "extends = \"base.toml\"\n[links.social]\ndiscord = \"https://d.example/c\"\n[remote]\nmore_games = \"https://m.example/o.xml\"\n");
    write("lost.toml", "extends = \"gone.toml\"\n[ads]\ntest_app_key = \"k\"\n");
    {
        log::Capture cap;
        BuildSettings s = BuildSettings::Load(dir / "over.toml");
        // Tables are merged key by key: youtube comes from the base although the variant has its
        // own links.social table, while more_games is replaced because both files set it.
        EXPECT_EQ(s.SocialPage("youtube"), "https://y.example/a");
        EXPECT_EQ(s.SocialPage("discord"), "https://d.example/c");
        EXPECT_EQ(s.moreGamesUrl, "https://m.example/o.xml");
        EXPECT_EQ(s.adsTestAppKey, "") << "the base's own extends is not followed";
        EXPECT_TRUE(cap.Contains("extends is followed one level only"));
    }
    {
        log::Capture cap;
        BuildSettings s = BuildSettings::Load(dir / "lost.toml");
        // A missing base costs only the inherited values; the variant's own key still counts.
        EXPECT_EQ(s.adsTestAppKey, "k");
        EXPECT_TRUE(cap.Contains("gone.toml cannot be read"));
    }
    {
        log::Capture cap;
        BuildSettings::Parse("extends = \"x.toml\"", "t.toml");
        EXPECT_TRUE(cap.Contains("t.toml: extends is followed only in a settings file read from disk"));
    }
    fs::remove_all(dir);
}

// Nothing in a settings file is dropped without a line naming the file and the key.
TEST(BuildSettings, EverySettingThatIsNotUsedIsLogged) {
    const struct {
        const char* toml;
        const char* line;
    } cases[] = {
        {"analytics = 5", "c.toml: analytics must be a table of settings; ignored"},
        {"remote = [\"https://a.example/x.xml\"]", "c.toml: remote must be a table of settings; ignored"},
        {"[remote]\nads_dta = \"https://a.example/x.xml\"", "c.toml: remote.ads_dta is not a setting of this game"},
        {"[analytic]\nupload_url = \"\"", "c.toml: analytic is not a setting of this game"},
        {"[app]\nidentifier = \"x\"\n[app.extra]\nk = 1", "c.toml: app.extra is not a setting of this game"},
    };
    for (const auto& c : cases) {
        // A new capture for each row lets the size check prove that one mistake gives exactly one
        // line. An unknown table, for instance, is reported once and not again for the key inside
        // it.
        log::Capture cap;
        BuildSettings::Parse(c.toml, "c.toml");
        EXPECT_TRUE(cap.Contains(c.line)) << c.toml;
        EXPECT_EQ(cap.Lines().size(), 1u) << c.toml;
    }
    log::Capture cap;
    BuildSettings::Load(fs::path(WW_SOURCE_DIR) / "config/wrenchway.toml");
    EXPECT_TRUE(cap.Lines().empty()) << "the shipped file uses every key it has";

    std::string error;
    EXPECT_FALSE(BuildSettings::ReadFile(fs::temp_directory_path(), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(DataDir, FollowsOverrideThenXdgThenHomeAndIsCreated) {
    fs::path root = FreshDir("data");
    // The values are copied into strings because a later setenv may invalidate the pointer getenv
    // returned.
    std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";

    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    EXPECT_EQ(Platform::DataDir(), root / "xdg" / "wrenchway");
    EXPECT_TRUE(fs::is_directory(root / "xdg" / "wrenchway"));

    setenv("XDG_DATA_HOME", "relative/dir", 1);  // invalid for XDG: ignored
    setenv("HOME", (root / "home").c_str(), 1);
    EXPECT_EQ(Platform::DefaultDataDir(), root / "home" / ".local" / "share" / "wrenchway");

    Platform::SetDataDirOverride(root / "custom" / "deep");
    // The override is used exactly as given, without the wrenchway folder appended, and wins over
    // the variables set above.
    EXPECT_EQ(Platform::DataDir(), root / "custom" / "deep");
    EXPECT_TRUE(fs::is_directory(root / "custom" / "deep"));

    {
        // A file in the way: logged, and a usable folder is returned instead.
        std::ofstream(root / "blocker") << "x";
        // A folder cannot be created below a regular file, so this override is bound to fail.
        Platform::SetDataDirOverride(root / "blocker" / "sub");
        log::Capture cap;
        fs::path d = Platform::DataDir();
        EXPECT_TRUE(cap.Contains("cannot be created"));
        EXPECT_TRUE(fs::is_directory(d));
    }

    // Override and variables point into root, so they are put back before it is deleted.
    Platform::SetDataDirOverride({});
    if (oldXdg.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);
    fs::remove_all(root);
}

TEST(Application, QuitEndsTheEngineLoopAndUnloadIsALoggedNoOp) {
    // The engine must exist before Quit, which takes no argument and is observed through this
    // object's flag. The loop itself is not run here.
    Engine e;
    log::Capture cap;
    Resources::UnloadUnusedAssets();
    EXPECT_TRUE(cap.Contains("UnloadUnusedAssets"));
    EXPECT_FALSE(e.quitRequested());
    Application::Quit();
    EXPECT_TRUE(e.quitRequested());
}
