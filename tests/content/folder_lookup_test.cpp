// Finding a content folder: set in code, else an environment variable, else the default; a named
// folder that is not there is logged once and the next in line is used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "content/files/content_files.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;
namespace files = content::files;

namespace {

// Every test starts with a fresh scratch root holding the real folders set, env and copy/tables.
// The names default, gone and lost are not created, so they stand for paths with nothing behind
// them.
class FolderLookup : public ::testing::Test {
protected:
    FolderLookup() {
        fs::create_directories(root / "set");
        fs::create_directories(root / "env");
        fs::create_directories(root / "copy/tables");
    }
    // The variables and the folders set in code belong to the process, not to this object, so they
    // are taken back here; left alone, a later test would look under a root that no longer exists.
    ~FolderLookup() override {
        ::unsetenv(kVar);
        ::unsetenv("WW_CONTENT_DIR");
        files::SetContentDirectory("");
        files::SetFolder("tables", "");
        fs::remove_all(root);
    }
    std::string At(const char* name) const { return (root / name).string(); }

    static constexpr const char* kVar = "WW_TEST_FOLDER";
    // The process id keeps test programs running side by side out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("ww_folders_" + std::to_string(::getpid()));
};

TEST_F(FolderLookup, CodeThenVariableThenDefaultAndAMissingOneIsLoggedOnce) {
    const struct {
        const char* what;
        const char* set;  // in code, under the scratch root; "" for none
        const char* env;  // likewise for the variable
        const char* found;
        const char* logged;  // "" for no line
    } rows[] = {
        {"nothing named", "", "", "default", ""},
        {"code", "set", "", "set", ""},
        {"code before the variable", "set", "env", "set", ""},
        {"the variable", "", "env", "env", ""},
        {"code names a missing folder", "gone", "env", "env", "(set in code) is not a folder; using "},
        {"the variable names a missing folder", "", "gone", "default", "(set by $WW_TEST_FOLDER) is not a folder; using "},
        {"both missing", "gone", "lost", "default", "lost (set by $WW_TEST_FOLDER) is not a folder; using "},
    };
    // This folder does not exist either, yet the first row expects it back with nothing logged:
    // the last resort is returned as it is.
    const std::string fallback = At("default");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A row without a variable needs it unset, since a value left from an earlier row would be
        // tried as a folder.
        if (*row.env) ::setenv(kVar, At(row.env).c_str(), 1);
        else ::unsetenv(kVar);
        const std::string set = *row.set ? At(row.set) : "";
        engine::log::Capture log;
        EXPECT_EQ(files::LookUpFolder("test", set, kVar, fallback), At(row.found));
        // The result is dropped; this second call is here so that a repeated log line would raise
        // the count below to 2.
        files::LookUpFolder("test", set, kVar, fallback);
        if (*row.logged) {
            EXPECT_EQ(log.Count(row.logged), 1) << "once, though looked up twice";
            // Joining the two parts checks where the lookup went next: with gone and lost both
            // missing, the line about lost must end in the default path.
            EXPECT_TRUE(log.Contains(std::string(row.logged) + At(row.found)));
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

// The loaders' folders follow the content folder, and each may be pointed elsewhere on its own.
TEST_F(FolderLookup, LoaderFoldersSitInTheContentFolderUnlessSetAndReadTheirFiles) {
    // Read before anything is named, so that the last step can tell that the lookup has come back
    // to it.
    const std::string builtIn = files::ContentDirectory();
    std::ofstream(root / "copy/tables/bonuses.json") << "{}";
    ::setenv("WW_CONTENT_DIR", At("copy").c_str(), 1);
    EXPECT_EQ(files::FolderPath("tables"), (root / "copy/tables").string());
    std::string error;
    EXPECT_EQ(files::ReadFolderFile("tables", "bonuses.json", &error).value_or("unread"), "{}");
    // Only bonuses.json was written, so this read fails and the error gives the full path that was
    // tried.
    EXPECT_FALSE(files::ReadFolderFile("tables", "economy.json", &error));
    EXPECT_EQ(error, (root / "copy/tables/economy.json").string() + " cannot be read");
    EXPECT_FALSE(files::ReadFile((root / "copy/tables").string(), &error));
    EXPECT_EQ(error, (root / "copy/tables").string() + " is a folder, not a file");

    files::SetFolder("tables", At("set"));
    EXPECT_EQ(files::FolderPath("tables"), At("set"));
    EXPECT_EQ(files::FolderPath("levels"), (root / "copy/levels").string()) << "only the folder set moves";
    files::SetFolder("tables", "");

    engine::log::Capture log;
    // The missing folder stays set in code to the end, so the answer is first the variable's copy
    // and, once that is unset, the built-in folder.
    files::SetContentDirectory(At("gone"));
    EXPECT_EQ(files::ContentDirectory(), At("copy"));
    ::unsetenv("WW_CONTENT_DIR");
    EXPECT_EQ(files::ContentDirectory(), builtIn);
    EXPECT_TRUE(log.Contains("content folder " + At("gone") + " (set in code) is not a folder; using " + At("copy")));
}

}  // namespace
