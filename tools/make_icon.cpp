// Writes the game's icon for installation: <dir>/org.wrenchway.game.png (256 x 256) and .svg.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "content/icon/app_icon.h"
#include "engine/render/material.h"

// Exits with 2 on a wrong argument count and 1 when the PNG write or the SVG stream reports
// failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // Missing parent folders are created too, and an existing folder is accepted.
    std::filesystem::create_directories(dir);
    constexpr int kSize = 256;
    // Stopping here leaves any earlier SVG untouched, since it is opened only afterwards.
    if (!engine::WritePng((dir / "org.wrenchway.game.png").string(), kSize, kSize, content::AppIconPixels(kSize)))
        return 1;
    std::ofstream svg(dir / "org.wrenchway.game.svg");
    svg << content::AppIconSvg();
    return svg ? 0 : 1;
}
