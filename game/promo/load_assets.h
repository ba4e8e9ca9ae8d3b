#pragma once
// The games catalogue panel: reads the publisher's catalogue, fills one thumbnail slot and one
// large picture per game, lets the player pick a game (its large picture slides in) and opens the
// picked game's store page. Every start of the panel's object downloads everything again.
//
// A picture that fails to download leaves its slot's neutral placeholder in place.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace game {

class LoadAssets final : public engine::Component {
    WW_COMPONENT(LoadAssets)
public:
    static constexpr float kWidenPerEntry = 40.0f;  // on each side, per entry of URL
    static constexpr int kThumbWidth = 160, kThumbHeight = 101;

    std::vector<std::string> URL;  // large pictures; the scene's list until the document arrives
    std::vector<std::string> OpenURL, thumbUrl, GameTitle;
    std::vector<std::shared_ptr<engine::Texture>> Tex;
    std::shared_ptr<engine::Texture> FeatureTex;
    std::vector<engine::Ref<engine::RawImage>> LargeGame;
    std::vector<engine::Ref<engine::GameObject>> LargeImage;  // views with an "Out" animator trigger
    std::vector<engine::Ref<engine::GameObject>> GamesIcon;   // slots with an Image
    std::vector<engine::Ref<engine::GameObject>> Selecter;
    engine::Ref<engine::RectTransform> Panel;
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::GameObject> anrdoid;
    engine::Ref<engine::GameObject> MoreGamesPanel;
    engine::Ref<engine::Button> closeButton;  // calls CloseApp
    int counter2 = 0;

    void Start() override;
    void OnClicked(const std::string& button);
    void ButtonSelecter(int i);
    void OnFeatureClick(int index);
    void CloseApp();
    void ChangetoFit();
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(LoadAssets, CloseApp), WW_METHOD(LoadAssets, ChangetoFit))

private:
    void WireButtons();
    engine::Routine Run();
    engine::Routine Entrance();
    engine::Routine LoadThumb(int i);
    engine::Routine LoadLarge(int i);
    engine::Routine HideAfterOut(engine::Ref<engine::GameObject> view);
    engine::Routine ShowLater(engine::Ref<engine::GameObject> view);
};

}  // namespace game
