#pragma once
// The main menu's promotion controls on a bare canvas, with a facade that holds the canvas, and
// documents written from short game lists.
#include <string>
#include <vector>

#include "content/scenes/promo_panels.h"
#include "content/scenes/scene_registry.h"
#include "engine/net/web_picture.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"
#include "game/services/ads_manager.h"
#include "tests/remote/publisher_host.h"

namespace remote_test {

class PromoTest : public RemoteTest {
protected:
    PromoTest() {
        game::ResetProcessState();
        host.PutPictures();
    }
    ~PromoTest() override { game::ResetProcessState(); }

    // Builds the menu's controls once the addresses are set.
    void Open(engine::BuildSettings s) {
        s.appIdentifier = "org.wrenchway.game";
        s.productName = "Wrenchway";
        engine::BuildSettings::Use(s);
        if (eng.SceneIndex("Menu") < 0) eng.RegisterScene("Menu", [] {
            engine::GameObject* canvas = engine::kit::AddCanvas("MenuCanvas");
            engine::CreateObject("AdsManager")->AddComponent<game::AdsManager>()->SetCanvas(canvas);
            engine::GameObject* screen = engine::kit::AddGroup(canvas, "MainScreen", engine::kit::Fill());
            content::BuildPromoPanels(canvas, screen);
        });
        eng.LoadSceneNow("Menu");
        Frames(1);
    }
    engine::GameObject* Obj(const std::string& name) const {
        for (engine::GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        return nullptr;
    }
    bool Active(const std::string& name) const {
        engine::GameObject* o = Obj(name);
        return o && o->activeInHierarchy();
    }
    bool Click(const std::string& name) {
        engine::GameObject* o = Obj(name);
        return o && engine::UIEventSystem::Click(*o);
    }
    void Seconds(double s) { Frames(int(s * 60.0 + 0.5)); }
    // Frames until every download has been handed over (the web works in real time).
    void Settle() {
        ASSERT_TRUE(PumpUntil(eng, [&] {
            return eng.FindService<engine::WebService>()->pending() == 0 && eng.FindService<engine::WebPicture>()->pending() == 0;
        }));
        Frames(2);
    }
    std::string Picture(const std::string& slug, const char* kind) const { return host.Url("/pictures/" + slug + kind); }
};

}  // namespace remote_test
