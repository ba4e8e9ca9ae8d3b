#pragma once
// The game's own house ads: content/ads/house_ads.json, read when the ad service is installed.
//
//   { "creatives": [{"headline": text, "text": text, "action": button caption,
//                    "colour": [r, g, b], "link": address opened on a click, "" for none}, ...] }
//
// Every field is required. A broken creative is logged with the file, the element and the field
// and left out; a file that cannot be read gives no creatives, and the ad service shows its plain
// placeholder.
#include <string>
#include <vector>

#include "engine/ads/house_ads.h"

namespace content::ads {

std::vector<engine::HouseCreative> ParseHouseCreatives(const std::string& text, const std::string& fileName,
                                                       std::vector<std::string>* errors);
// house_ads.json from the content folder; problems are logged.
std::vector<engine::HouseCreative> HouseCreatives();

}  // namespace content::ads
