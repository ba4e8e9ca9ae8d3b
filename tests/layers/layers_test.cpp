// The layer check that .ci and ctest run: it passes on this tree and names each kind of
// include that breaks the layers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The status stays -1 if the shell can't be started, so a case that expects 0 fails, and a
// breaking case fails too because its file name is absent from the output.
struct CheckRun {
    int status = -1;
    std::string out;
};

CheckRun CheckLayers(const fs::path& root) {
    // popen captures standard output only, hence the redirect of errors into it; the quotes keep a
    // root with spaces as one argument.
    const std::string cmd = "bash " WW_SOURCE_DIR "/scripts/check_layers.sh '" + root.string() + "' 2>&1";
    CheckRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    // This is a wait status, not the plain exit code (exit 1 reads as 256 on Linux), so callers
    // compare it only with zero.
    r.status = ::pclose(p);
    return r;
}

TEST(Layers, ThisTreeIncludesOnlyDownwards) {
    CheckRun r = CheckLayers(WW_SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Layers, EachUpwardOrThirdPartyIncludeIsNamed) {
    struct Case {
        const char* file;
        const char* line;
        bool breaks;
    };
    // The allowed cases matter as much as the breaking ones: they show that the script doesn't
    // reject downward includes, the standard library, or curl within engine/net.
    const Case cases[] = {
        {"engine/core/a.cpp", "#include \"game/core/pref_keys.h\"", true},
        {"engine/ui/a.h", "#include \"content/scenes/scene_registry.h\"", true},
        {"engine/net/a.cpp", "#include \"app/options.h\"", true},
        {"game/menu/a.cpp", "#include \"content/tables/tables.h\"", true},
        {"content/scenes/a.cpp", "#include \"app/options.h\"", true},
        {"game/services/a.cpp", "#include <pugixml.hpp>", true},
        {"game/mission/a.h", "  #  include <fmt/format.h>", true},
        {"game/core/a.cpp", "#include <sys/stat.h>", true},
        {"engine/net/a.cpp", "#include <curl/curl.h>", false},
        {"game/core/a.cpp", "#include <vector>", false},
        {"game/core/a.cpp", "#include \"engine/platform/xml.h\"", false},
        {"content/scenes/a.cpp", "#include \"game/menu/main_menu.h\"", false},
    };
    // The process id keeps test runs going on at the same time out of each other's tree.
    const fs::path root = fs::temp_directory_path() / ("ww_layers_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        // Starting from an empty tree leaves one file per case; a leftover breaking file would
        // fail the allowed cases.
        fs::remove_all(root);
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << "// fixture\n" << c.line << "\n";
        CheckRun r = CheckLayers(root);
        if (c.breaks) {
            EXPECT_NE(r.status, 0) << c.file << ": " << c.line;
            EXPECT_NE(r.out.find(std::string(c.file) + ":2:"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 0) << c.file << ": " << c.line << "\n" << r.out;
        }
    }
    fs::remove_all(root);
}

}  // namespace
