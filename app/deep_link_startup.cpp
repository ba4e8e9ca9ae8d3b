#include "app/deep_link_startup.h"

#include "engine/core/log.h"
#include "engine/platform/deep_links.h"
#include "engine/render/renderer.h"

namespace wrenchway {

bool HandOverLinkToRunningGame(const AppOptions& opt, const std::filesystem::path& dataDir) {
    if (opt.links.empty() || !engine::ParseDeepLink(opt.links.front())) return false;
    return engine::HandOverDeepLink(engine::DeepLinkSocketPath(dataDir), opt.links.front());
}

void StartDeepLinks(engine::Engine& eng, const AppOptions& opt, const std::filesystem::path& dataDir) {
    auto& links = engine::DeepLinkService::Of(eng);
    links.Listen(engine::DeepLinkSocketPath(dataDir));
    links.onHandOver = [&eng] {
        if (auto* renderer = eng.FindService<engine::Renderer>()) renderer->window().Raise();
    };
    if (opt.links.empty()) return;
    links.Receive(opt.links.front(), "command line");
    if (opt.links.size() > 1)
        engine::LogWarning("deep links: {} more links on the command line are ignored; only the first is used",
                           opt.links.size() - 1);
}

}  // namespace wrenchway
