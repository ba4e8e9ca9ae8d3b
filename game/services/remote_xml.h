#pragma once
// Fetching the publisher's remote XML documents: the body of a download and the address check.
#include <optional>
#include <string>

#include "engine/net/web.h"

namespace game {

// The body of a finished document download, logged as "Loaded following XML " + body; or none
// after logging "ERROR: " + the reason the download failed.
std::optional<std::string> DocumentBody(const engine::WebResult& res);

// False, with a log line naming the setting, when a document has no address in this build.
bool DocumentConfigured(const std::string& url, const char* what, const char* setting);

}  // namespace game
