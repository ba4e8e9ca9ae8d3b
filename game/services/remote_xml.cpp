/*
 * Sorts out downloads that failed and documents without an address, logging the cause, so that a
 * caller goes on only with a finished body or a non-empty address.
 */
#include "game/services/remote_xml.h"

#include "engine/core/log.h"

namespace game {

std::optional<std::string> DocumentBody(const engine::WebResult& res) {
    if (!res.ok) {
        engine::LogWarning("ERROR: {}", res.error);
        return std::nullopt;
    }
    engine::LogInfo("Loaded following XML {}", res.body);
    return res.body;
}

bool DocumentConfigured(const std::string& url, const char* what, const char* setting) {
    if (!url.empty()) return true;
    engine::LogInfo("{}: no address configured ({})", what, setting);
    return false;
}

}  // namespace game
