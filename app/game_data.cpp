#include "app/game_data.h"

#include "content/files/content_files.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace wrenchway {

std::filesystem::path InstalledGameData() {
    const std::filesystem::path exeDir = engine::Platform::ExecutableDir();
    if (exeDir.empty() || exeDir.filename() != "bin") return {};
    std::filesystem::path share = exeDir.parent_path() / "share" / "wrenchway";
    std::error_code ec;
    return std::filesystem::is_directory(share, ec) ? share : std::filesystem::path();
}

std::filesystem::path UseGameData(const AppOptions& opt) {
    const std::filesystem::path installed = InstalledGameData();
    const std::filesystem::path root = installed.empty() ? std::filesystem::path(WW_SOURCE_DIR) : installed;
    engine::LogInfo("game files from {}", root.string());
    // The installed tree holds the content folders (levels/, tables/, cars/, ...) side by side;
    // $WW_CONTENT_DIR still points an installed game at another copy.
    if (!installed.empty()) content::files::SetDefaultContentDirectory(installed.string());
    if (!opt.configFile.empty()) return opt.configFile;
    return root / "config" / "wrenchway.toml";
}

}  // namespace wrenchway
