#pragma once
// The pictures of the sample publisher documents in content/promo, painted by code: an icon, a
// catalogue thumbnail, a large picture and a screenshot for each made-up game.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace content::promo {

struct PromoGame {
    const char* slug;  // file names: <slug>_icon.png, _thumb.png, _large.jpg, _shot.jpg
    const char* name;
    engine::Color top, bottom, accent;
    int motif;
};
const std::vector<PromoGame>& Games();

enum class Kind { Icon, Thumb, Large, Screenshot };
// 128x128, 160x101, 512x256 and 480x270 pixels.
std::shared_ptr<engine::Texture> Paint(const PromoGame& game, Kind kind);

std::string EncodePng(const engine::Texture& tex);
std::string EncodeJpeg(const engine::Texture& tex, int quality = 90);

// Pictures of the panels themselves, registered by name once per process: the neutral placeholder
// a picture slot shows until (or unless) its picture arrives, and five stars, filled and empty.
inline constexpr char kPlaceholder[] = "promo_placeholder";
inline constexpr char kStars[] = "promo_stars";
inline constexpr char kStarsBack[] = "promo_stars_back";
void PaintPanelPictures();

// Writes every picture into `dir` (made when missing); false, with a log line, when one fails.
bool WritePictures(const std::filesystem::path& dir);

}  // namespace content::promo
