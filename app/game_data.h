#pragma once
// The game's own files (build settings, level layouts, designer tables): <prefix>/share/wrenchway beside an
// installed binary in <prefix>/bin, else the source folder of a developer build.
#include <filesystem>

#include "app/options.h"

namespace wrenchway {

// The installed data folder, or empty for a developer build.
std::filesystem::path InstalledGameData();

// Points the content loaders at the installed copies (when installed) and returns the build
// settings file to load: --config, else the installed or the source copy.
std::filesystem::path UseGameData(const AppOptions& opt);

}  // namespace wrenchway
