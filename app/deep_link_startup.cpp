/*
 * Sends the first command-line link either to a game already running or to this process's own link
 * service. Sender and listener both build the socket path from the data folder, which is how they
 * meet.
 */
#include "app/deep_link_startup.h"

#include "engine/core/log.h"
#include "engine/platform/deep_links.h"
#include "engine/render/renderer.h"

namespace wrenchway {

namespace {
void WarnAboutFurtherLinks(const AppOptions& opt) {
    if (opt.links.size() > 1)
        engine::LogWarning("deep links: {} more links on the command line are ignored; only the first is used",
                           opt.links.size() - 1);
}
}  // namespace

bool HandOverLinkToRunningGame(const AppOptions& opt, const std::filesystem::path& dataDir) {
    if (opt.links.empty() || !engine::ParseDeepLink(opt.links.front())) return false;
    if (!engine::HandOverDeepLink(engine::DeepLinkSocketPath(dataDir), opt.links.front())) return false;
    // Warned only after a successful hand-over; otherwise StartDeepLinks gives the warning, so it
    // is not logged twice.
    WarnAboutFurtherLinks(opt);
    return true;
}

void StartDeepLinks(engine::Engine& eng, const AppOptions& opt, const std::filesystem::path& dataDir) {
    auto& links = *eng.FindService<engine::DeepLinkService>();  // installed with the other services
    links.Listen(engine::DeepLinkSocketPath(dataDir));
    links.onHandOver = [&eng] {
        // Looked up when a link arrives; without a renderer no window is raised.
        if (auto* renderer = eng.FindService<engine::Renderer>()) renderer->window().Raise();
    };
    if (opt.links.empty()) return;
    links.Receive(opt.links.front(), "command line");
    WarnAboutFurtherLinks(opt);
}

}  // namespace wrenchway
