#include "game/promo/more_games_document.h"

#include <fmt/format.h>

#include <pugixml.hpp>

#include "game/services/remote_xml.h"

namespace game {

CatalogueReading ReadGamesCatalogue(std::string_view body) {
    CatalogueReading out;
    pugi::xml_document doc;
    out.problem = LoadRemoteXml(doc, body);
    if (!out.problem.empty()) return out;
    pugi::xpath_node_set games = doc.select_nodes("/MoreGames/Android/Game");
    out.count = int(games.size());
    if (games.empty()) {
        out.problem = fmt::format("root <{}> holds no MoreGames/Android/Game", doc.document_element().name());
        return out;
    }
    for (const pugi::xpath_node& n : games) {
        CatalogueGame g;
        std::string* values[] = {&g.PlayStoreLink, &g.Thumb, &g.Large, &g.Title};
        const char* names[] = {"PlayStoreLink", "Thumb", "Large", "Title"};
        for (int f = 0; f < 4; ++f) {
            pugi::xml_node child = n.node().child(names[f]);
            if (!child) {
                out.problem = fmt::format("game {} has no {}; reading stops there", out.games.size() + 1, names[f]);
                out.games.push_back(std::move(g));
                return out;
            }
            *values[f] = TextContent(child);
            g.fields = f + 1;
        }
        out.games.push_back(std::move(g));
    }
    return out;
}

MoreGamesReading ReadMoreGames(std::string_view body, std::string_view ownIdentifier) {
    MoreGamesReading out;
    pugi::xml_document doc;
    out.problem = LoadRemoteXml(doc, body);
    if (!out.problem.empty()) return out;
    pugi::xpath_node_set games = doc.select_nodes("/MoreGames/Game");
    out.elementLength = int(games.size());
    out.bundleIdCount = int(doc.select_nodes("//bundleid").size());
    if (games.empty()) {
        out.problem = fmt::format("root <{}> holds no MoreGames/Game", doc.document_element().name());
        return out;
    }
    int position = 0;
    for (const pugi::xpath_node& n : games) {
        ++position;
        MoreGame g;
        std::string* values[] = {&g.bundleid, &g.GameIcon, &g.PlayStoreLink, &g.GameName};
        const char* names[] = {"bundleid", "GameIcon", "PlayStoreLink", "GameName"};
        for (int f = 0; f < 4; ++f) {
            pugi::xml_node child = n.node().child(names[f]);
            if (!child) {
                out.problem = fmt::format("game {} has no {}; reading stops there", position, names[f]);
                return out;
            }
            *values[f] = TextContent(child);
            if (f == 0 && g.bundleid == ownIdentifier) break;  // this app: not listed
        }
        if (g.bundleid == ownIdentifier) continue;
        if (pugi::xml_node shot = n.node().child("GameScreenshot")) g.GameScreenshot = TextContent(shot);
        if (pugi::xml_node rating = n.node().child("Rating")) {
            g.Rating = TextContent(rating);
            g.hasRating = true;
        }
        out.games.push_back(std::move(g));
    }
    out.complete = true;
    return out;
}

}  // namespace game
