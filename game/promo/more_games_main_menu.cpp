/*
 * Builds one hidden entry per game with a loaded icon and then reveals up to three drawn at
 * random. Build waits for the loader, Create clones the template and hands the entry its data, and
 * ShowItems places the chosen ones. Each entry is a MoreGamesList that opens its own store page
 * when pressed.
 */
#include "game/promo/more_games_main_menu.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "game/promo/more_game_data.h"

namespace game {

namespace Orvanta {

void MoreGames_MainMenu::Start() { StartCoroutine(Build()); }

engine::Routine MoreGames_MainMenu::Build() {
    if (!MoreGameData::Instance) co_return;
    // Ready means that the featured icon is there, not all of them. Games whose icons arrive later
    // are not added to this strip.
    co_await engine::WaitUntil([] { return MoreGameData::Instance && MoreGameData::Instance->IsReady(); });
    // The reference holds because nothing below suspends the coroutine.
    MoreGameData& data = *MoreGameData::Instance;
    gamesList.clear();
    // Positions past the listed games have state None, so IconArrived filters them out.
    for (int i = 0; i < data.ElementLength; ++i)
        if (data.IconArrived(i))
            Create(data.GameName[size_t(i)], data.Icons[size_t(i)], data.PlayStoreLink[size_t(i)]);
    ShowItems();
}

void MoreGames_MainMenu::Create(const std::string& Name, const std::shared_ptr<engine::Texture>& Icon,
                                const std::string& Link) {
    if (Name.empty()) return;
    if (!itemTemplate || !itemsParent) {
        engine::LogWarning("more games strip: no entry template or container in this scene");
        return;
    }
    engine::GameObject* entry = engine::Instantiate(*itemTemplate, itemsParent.get(), false);
    entry->transform.SetLocalScale({1, 1, 1});
    currentGame = entry;
    if (auto* item = entry->GetComponent<MoreGamesList>()) {
        item->myData = Data{Name, engine::Sprite::FromTexture(Icon, {}, {0, 0}, 100.0f), Link};
        item->SetDetail();
    }
    entry->name = Name;
    // Entries start hidden, and ShowItems relies on it: an active entry there means already drawn.
    entry->SetActive(false);
    gamesList.emplace_back(entry);
}

void MoreGames_MainMenu::ShowItems() {
    const int n = int(gamesList.size());
    const int a = engine::Random::Range(0, n);
    int b = engine::Random::Range(0, n);
    // One more try lowers the chance of a repeat but does not exclude it; c gets no second try.
    if (b == a) b = engine::Random::Range(0, n);
    const int c = engine::Random::Range(0, n);
    if (gamesList.empty()) {
        engine::LogInfo("Games Not Available");
        return;
    }
    int shown = 0;
    // shown advances just for entries that appear, so repeats leave no gap. With draws 4, 4 and 1
    // and the default positions, entry 4 stands at (0, 0) and entry 1 at (0, -120).
    for (int pick : {a, b, c}) {
        engine::GameObject* entry = gamesList[size_t(pick)].get();
        if (!entry || entry->activeSelf()) continue;  // a repeated draw shows one entry
        const engine::Vec2 at = firstItemPosition + itemStep * float(shown++);
        entry->transform.SetLocalPosition({at.x, at.y, 0});
        entry->SetActive(true);
    }
    // Reached only with a non-empty list, so the note stays up when there is nothing to show.
    if (emptyNote) emptyNote->SetActive(false);
}

void MoreGames_MainMenu::RemapRefs(const engine::CloneMap& map) {
    map.Remap(itemTemplate);
    map.Remap(itemsParent);
    map.Remap(currentGame);
    map.Remap(emptyNote);
    for (auto& g : gamesList) map.Remap(g);
}

void MoreGamesList::Start() {
    engine::Ref<MoreGamesList> self(this);
    if (Download)
        Download->onClick.AddListener([self] {
            if (self) self->OnButtonClick();
        });
}

void MoreGamesList::SetDetail() {
    // The data must be set first, as Create does; without it the entry keeps the template's look.
    if (!myData) return;
    if (icon) icon->sprite = myData->sprite;
    if (title) title->text = myData->name;
}

void MoreGamesList::OnButtonClick() {
    if (!myData) return;
    engine::Platform::OpenURL(myData->path);
}

void MoreGamesList::RemapRefs(const engine::CloneMap& map) {
    map.Remap(title);
    map.Remap(icon);
    map.Remap(Download);
}

}  // namespace Orvanta

}  // namespace game
