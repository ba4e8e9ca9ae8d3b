/*
 * Adds services to an engine in the fixed order that sets their frame order. Both kinds of run
 * share InstallAfterInput for everything from UI events to physics; they differ in what comes
 * before it, scripted input when headless or the window and its input otherwise. InstallServices
 * first turns the options into audio settings, then takes one of the two paths, and ends with the
 * save notice, analytics and ads. A new service belongs at the place where its frame hook has to
 * run.
 */
#include "app/services_setup.h"

#include "content/ads/house_creatives.h"
#include "content/scenes/save_notice_panel.h"
#include "content/sounds/sound_bank.h"
#include "engine/ads/house_ad_overlay.h"
#include "engine/ads/house_ads.h"
#include "engine/analytics/analytics.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/game_window.h"
#include "engine/render/sprite_atlas.h"
#include "engine/net/web.h"
#include "engine/net/web_picture.h"
#include "engine/physics/physics.h"
#include "engine/platform/deep_links.h"
#include "engine/tween/tween.h"
#include "engine/ui/navigation.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/core/save_notice.h"

using namespace game;

namespace wrenchway {

namespace {
// Everything after input, in frame order.
void InstallAfterInput(engine::Engine& eng, const engine::AudioOptions& audio) {
    eng.AddService(std::make_unique<engine::UIEventSystem>(eng));
    eng.AddService(std::make_unique<engine::MenuNavigation>(eng));
    eng.AddService(std::make_unique<engine::WebService>());
    eng.AddService(std::make_unique<engine::WebPicture>());  // after the web client: sees this frame's downloads
    eng.AddService(std::make_unique<engine::DeepLinkService>());
    auto* server = eng.AddService(std::make_unique<engine::AudioServer>(audio));
    content::sounds::SoundOutputOpened(!server->headless());  // samples are read ahead only to be played
    // Looked up through Camera::main() at each call instead of being stored, so a change of main
    // camera is followed; null stands for no main camera.
    server->SetActiveCameraQuery([]() -> engine::GameObject* {
        engine::Camera* cam = engine::Camera::main();
        return cam ? &cam->gameObject() : nullptr;
    });
    eng.AddService(std::make_unique<engine::TweenService>(eng));
    eng.AddService(std::make_unique<engine::PhysicsWorld>());
}
}  // namespace

engine::ScriptedInput& InstallCoreServices(engine::Engine& eng, const engine::AudioOptions& audio) {
    // The engine takes ownership of the service, so the returned reference is good only while the
    // engine keeps it.
    engine::ScriptedInput& input = *eng.AddService(std::make_unique<engine::InputService>())->scripted();
    InstallAfterInput(eng, audio);
    return input;
}

bool InstallServices(engine::Engine& eng, const ServiceOptions& opt, std::string& error) {
    const auto& settings = engine::BuildSettings::Current();
    engine::AudioOptions ao;
    // A capture path wins over both modes: a headless run with audioOut still writes its sound.
    // Headless without a path keeps the default output of AudioOptions.
    if (!opt.audioOut.empty()) {
        ao.output = engine::AudioOptions::Output::Capture;
        ao.capturePath = opt.audioOut;
    } else if (!opt.headless) {
        ao.output = engine::AudioOptions::Output::Device;
    }
    if (opt.headless) {
        engine::SpriteAtlas::RegisterNames();  // native sizes of the built-in pictures, without drawing them
        InstallCoreServices(eng, ao);
    } else {
        engine::WindowConfig wc;
        wc.width = opt.windowWidth;
        wc.height = opt.windowHeight;
        wc.fullscreen = opt.fullscreen;
        engine::GameWindow gw;
        // Input is already added by this call, hence InstallAfterInput below and not
        // InstallCoreServices, which would add a second one.
        if (!engine::OpenGameWindow(eng, wc, gw, error)) return false;  // the renderer, then SDL input
        InstallAfterInput(eng, ao);
    }
    eng.AddService(std::make_unique<SaveNotice>(content::BuildSaveNotice));

    auto* analytics = eng.AddService(std::make_unique<engine::AnalyticsService>());
    analytics->Init(opt.dataDir, settings.analyticsUploadUrl, settings.analyticsProjectKey);

    // Filled in completely before the service is constructed from it.
    engine::HouseAdSettings hs;
    hs.testAppKey = settings.adsTestAppKey;
    hs.creatives = content::ads::HouseCreatives();
    hs.openLink = [](const std::string& url) { engine::Platform::OpenURL(url); };
    auto* ads = eng.AddService(std::make_unique<engine::HouseAdService>(hs));
    ads->SetPresenter(std::make_unique<engine::HouseAdOverlay>());
    return true;
}

}  // namespace wrenchway
