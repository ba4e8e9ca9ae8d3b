#pragma once
// The two games documents of the publisher, read into plain lists. Pure functions of the body, so
// the panels, the tests and the fuzz targets share them.
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The games catalogue: "MoreGames" / "Android" / "Game", four children each.
struct CatalogueGame {
    std::string PlayStoreLink, Thumb, Large, Title;
    int fields = 0;  // children read, in the order above; 4 for a complete game
};
struct CatalogueReading {
    int count = 0;                     // "Game" elements in the platform section
    std::vector<CatalogueGame> games;  // in document order; the last one may be incomplete
    std::string problem;               // why reading stopped or found nothing; empty when complete
};
CatalogueReading ReadGamesCatalogue(std::string_view body);

// The more-games list: "MoreGames" / "Game" with "bundleid", "GameIcon", "GameName" and
// "PlayStoreLink" required, "GameScreenshot" and "Rating" optional.
struct MoreGame {
    std::string bundleid, GameIcon, PlayStoreLink, GameName;
    std::string GameScreenshot, Rating;  // empty when the game has none
    bool hasRating = false;
};
struct MoreGamesReading {
    int elementLength = 0;        // "Game" elements
    int bundleIdCount = 0;        // "bundleid" elements anywhere in the document
    std::vector<MoreGame> games;  // listed games in document order, the running app left out
    bool complete = false;        // every game was read; false when a child was missing
    std::string problem;          // empty when complete
};
MoreGamesReading ReadMoreGames(std::string_view body, std::string_view ownIdentifier);

}  // namespace game
