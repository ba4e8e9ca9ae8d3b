// The desktop install: `cmake --install` into a fresh prefix, the desktop entry and the AppStream
// metadata checked by the distribution's own validators, and the installed game started from
// another folder, where it must find its files beside its binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/programs.h"
namespace fs = std::filesystem;

namespace {

using test_programs::ReadFile;
using test_programs::RunProgram;

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& p) {
    const std::string s = ReadFile(p);
    // A PNG opens with an 8-byte signature, then a 4-byte length and the 4-byte chunk type, which
    // puts the width at byte 16 and the height at 20, so 24 bytes must be there. The compare
    // starts at 1 to skip the signature's non-text first byte. The {0, 0} result can't match a
    // real icon size.
    if (s.size() < 24 || s.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t at) {
        // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
        // sign-extend and spoil the higher bits. Bytes 00 00 01 00 give 1 << 8 = 256.
        return int((uint8_t(s[at]) << 24) | (uint8_t(s[at + 1]) << 16) | (uint8_t(s[at + 2]) << 8) | uint8_t(s[at + 3]));
    };
    return {be(16), be(20)};
}

TEST(DesktopInstall, InstallsValidatesAndRunsFromAnotherFolder) {
    char tmpl[] = "/tmp/ww-install-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    const fs::path dir = mkdtemp(tmpl);
    const fs::path prefix = dir / "prefix", elsewhere = dir / "elsewhere";
    // The prefix is left for the install step to create, while the folder the game starts in must
    // already exist.
    fs::create_directories(elsewhere);
    ASSERT_EQ(RunProgram({"cmake", "--install", WW_BINARY_DIR, "--prefix", prefix.string()}, dir / "install.log"), 0)
        << ReadFile(dir / "install.log");

    const fs::path share = prefix / "share";
    EXPECT_TRUE(fs::is_regular_file(share / "wrenchway/config/wrenchway.toml"));
    int levels = 0;
    // rfind with position 0 is a prefix test, and && binds tighter than +=, so each entry adds 0
    // or 1; yard.json in the same folder adds 0.
    for (auto& e : fs::directory_iterator(share / "wrenchway/levels"))
        levels += e.path().filename().string().rfind("mode", 0) == 0 && e.path().extension() == ".json";
    EXPECT_EQ(levels, 30);
    for (const char* f : {"tables/bonuses.json", "levels/yard.json", "levels/yard_props.json", "cars/cars.json", "ads/house_ads.json"})
        EXPECT_TRUE(fs::is_regular_file(share / "wrenchway" / f)) << f;
    EXPECT_EQ(PngSize(share / "icons/hicolor/256x256/apps/org.wrenchway.game.png"), std::make_pair(256, 256));
    EXPECT_NE(ReadFile(share / "icons/hicolor/scalable/apps/org.wrenchway.game.svg").find("<svg"), std::string::npos);

    const fs::path desktop = share / "applications/org.wrenchway.game.desktop";
    const std::string entry = ReadFile(desktop);
    // The newlines on both sides pin the whole line, so an extra argument or a longer key would
    // not match.
    EXPECT_NE(entry.find("\nExec=wrenchway %u\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/wrenchway;\n"), std::string::npos);
    EXPECT_EQ(RunProgram({"desktop-file-validate", desktop.string()}, dir / "desktop.log"), 0) << ReadFile(dir / "desktop.log");

    const fs::path metainfo = share / "metainfo/org.wrenchway.game.metainfo.xml";
    EXPECT_EQ(RunProgram({"appstreamcli", "validate", "--no-net", metainfo.string()}, dir / "metainfo.log"), 0)
        << ReadFile(dir / "metainfo.log");
    const std::string meta = ReadFile(metainfo);
    EXPECT_NE(meta.find("<description>"), std::string::npos);
    // Matching only the end of the address leaves the host and folder free to change.
    EXPECT_NE(meta.find("/main_menu.png</image>"), std::string::npos);

    // A private runtime folder keeps this run's link socket apart from a game the user may be playing.
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    fs::create_directories(dir / "run");
    // The report path is relative, so it lands in the folder the game was started from and is read
    // back from there below.
    const int rc = RunProgram({(prefix / "bin/wrenchway").string(), "--headless", "--data-dir", (dir / "data").string(),
                        "--seconds", "8", "--report", "report.json"},
                       dir / "game.log", elsewhere);
    unsetenv("XDG_RUNTIME_DIR");
    const std::string log = ReadFile(dir / "game.log");
    ASSERT_EQ(rc, 0) << log;
    EXPECT_NE(log.find("game files from " + (share / "wrenchway").string()), std::string::npos) << log;
    for (const char* loader : {"car catalogue:", "yard:", "house ads:", "level file"})
        EXPECT_EQ(log.find(loader), std::string::npos) << log;  // each read its installed file
    // With exceptions turned off, malformed JSON comes back as a discarded value, which must be
    // ruled out before indexing.
    const auto report = nlohmann::json::parse(ReadFile(elsewhere / "report.json"), nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["scenes"], nlohmann::json::array({"Splash", "MainMenu"}));
    EXPECT_TRUE(fs::is_regular_file(dir / "data/prefs.sqlite3"));

    // The error_code overload keeps a failed cleanup from throwing. A failed ASSERT returns
    // earlier and leaves the folder with its logs.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
