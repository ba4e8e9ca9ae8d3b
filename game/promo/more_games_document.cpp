/*
 * Turns the two games documents into lists with XPath selections and a fixed table of required
 * children per game. Both readers stop at the first missing child and say why in problem, but they
 * treat the broken game differently: the catalogue keeps it with the fields read so far, the
 * more-games list drops it. A body that does not load as XML gives empty lists and the parser's
 * message.
 */
#include "game/promo/more_games_document.h"

#include "engine/core/format.h"
#include "engine/platform/xml.h"

namespace game {

CatalogueReading ReadGamesCatalogue(std::string_view body) {
    CatalogueReading out;
    engine::XmlDocument doc;
    out.problem = doc.Load(body);
    if (!out.problem.empty()) return out;
    std::vector<engine::XmlNode> games = doc.Select("/MoreGames/Android/Game");
    out.count = int(games.size());
    if (games.empty()) {
        out.problem = engine::Format("root <{}> holds no MoreGames/Android/Game", doc.Root().Name());
        return out;
    }
    for (const engine::XmlNode& n : games) {
        CatalogueGame g;
        // The two arrays run in parallel, and their order defines what fields means: 2 says that
        // PlayStoreLink and Thumb were read and Large was missing.
        std::string* values[] = {&g.PlayStoreLink, &g.Thumb, &g.Large, &g.Title};
        const char* names[] = {"PlayStoreLink", "Thumb", "Large", "Title"};
        for (int f = 0; f < 4; ++f) {
            engine::XmlNode child = n.Child(names[f]);
            if (!child) {
                // games.size() + 1 is the game's position counted from 1, because the incomplete
                // game is added after the message is built.
                out.problem = engine::Format("game {} has no {}; reading stops there", out.games.size() + 1, names[f]);
                out.games.push_back(std::move(g));
                return out;
            }
            *values[f] = child.Text();
            g.fields = f + 1;
        }
        out.games.push_back(std::move(g));
    }
    return out;
}

MoreGamesReading ReadMoreGames(std::string_view body, std::string_view ownIdentifier) {
    MoreGamesReading out;
    engine::XmlDocument doc;
    out.problem = doc.Load(body);
    if (!out.problem.empty()) return out;
    std::vector<engine::XmlNode> games = doc.Select("/MoreGames/Game");
    out.elementLength = int(games.size());
    out.bundleIdCount = int(doc.Select("//bundleid").size());
    if (games.empty()) {
        out.problem = engine::Format("root <{}> holds no MoreGames/Game", doc.Root().Name());
        return out;
    }
    int position = 0;
    for (const engine::XmlNode& n : games) {
        // Counted separately because this app's entry takes a position without entering the list,
        // so the list size would give too low a number in the message.
        ++position;
        MoreGame g;
        std::string* values[] = {&g.bundleid, &g.GameIcon, &g.PlayStoreLink, &g.GameName};
        const char* names[] = {"bundleid", "GameIcon", "PlayStoreLink", "GameName"};
        for (int f = 0; f < 4; ++f) {
            engine::XmlNode child = n.Child(names[f]);
            if (!child) {
                out.problem = engine::Format("game {} has no {}; reading stops there", position, names[f]);
                return out;
            }
            *values[f] = child.Text();
            // bundleid must stay first in the table: this app's entry is then recognised before
            // its other children are required, and may lack them.
            if (f == 0 && g.bundleid == ownIdentifier) break;  // this app: not listed
        }
        // The break above left just the inner loop; this skips the entry itself.
        if (g.bundleid == ownIdentifier) continue;
        if (engine::XmlNode shot = n.Child("GameScreenshot")) g.GameScreenshot = shot.Text();
        if (engine::XmlNode rating = n.Child("Rating")) {
            g.Rating = rating.Text();
            g.hasRating = true;
        }
        out.games.push_back(std::move(g));
    }
    out.complete = true;
    return out;
}

}  // namespace game
