#pragma once
// The main menu's strip of the publisher's other games: every game whose icon has arrived becomes
// an entry, and three random draws pick the entries shown.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

namespace Orvanta {

class MoreGamesList;

class MoreGames_MainMenu final : public engine::Component {
    WW_COMPONENT(MoreGames_MainMenu)
public:
    struct Data {
        std::string name;
        engine::Sprite sprite;
        std::string path;  // the store page
    };

    engine::Ref<engine::GameObject> itemTemplate;  // carries a MoreGamesList
    engine::Ref<engine::GameObject> itemsParent;
    std::vector<engine::Ref<engine::GameObject>> gamesList;
    engine::Ref<engine::GameObject> currentGame;
    // Where the shown entries stand in itemsParent, one after the other.
    engine::Vec2 firstItemPosition{0, 0};
    engine::Vec2 itemStep{0, -120};
    engine::Ref<engine::GameObject> emptyNote;  // what the strip says while it shows no game

    void Start() override;
    void Create(const std::string& Name, const std::shared_ptr<engine::Texture>& Icon, const std::string& Link);
    void ShowItems();
    void RemapRefs(const engine::CloneMap& map) override;

private:
    engine::Routine Build();
};

// One entry of the strip.
class MoreGamesList final : public engine::Component {
    WW_COMPONENT(MoreGamesList)
public:
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Button> Download;
    std::optional<MoreGames_MainMenu::Data> myData;

    void Start() override;
    void SetDetail();
    void OnButtonClick();
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(MoreGamesList, SetDetail), WW_METHOD(MoreGamesList, OnButtonClick))
};

}  // namespace Orvanta

}  // namespace game
