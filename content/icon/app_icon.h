#pragma once
// The game's icon, drawn by our own code from one description: a white wrench on an orange
// rounded square. The same shapes give the scalable SVG and the raster PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace content {

std::string AppIconSvg();
// size x size RGBA pixels, rows from the top, antialiased.
std::vector<uint8_t> AppIconPixels(int size);

}  // namespace content
