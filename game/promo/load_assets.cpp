/*
 * Fills a panel of other games from a downloaded catalogue and handles its buttons. Start wires
 * the buttons and launches Run, which fetches and reads the document, sizes the per-game arrays,
 * copies the entries in and then starts two picture downloads per game. Those coroutines share the
 * arrays by game index, from 0, while thumbnail clicks carry numbers from 1. A failed step ends
 * Run early, leaving the later ones undone.
 */
#include "game/promo/load_assets.h"

#include <algorithm>
#include <charconv>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/web.h"
#include "engine/net/web_picture.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "game/promo/more_games_document.h"
#include "game/services/remote_xml.h"

namespace game {

namespace {

// Lists wired in the scene may be shorter than the catalogue, so an index outside one reads as
// null, like an empty slot.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, int i) {
    return i >= 0 && i < int(list.size()) ? list[size_t(i)].get() : nullptr;
}

}  // namespace

void LoadAssets::Start() {
    WireButtons();
    StartCoroutine(Run());
}

// Thumbnail slots select their game (numbered from 1), large pictures open theirs (from 0).
void LoadAssets::WireButtons() {
    // The listeners hold a reference they can test, not a bare `this`, since a click may come
    // after this component is gone.
    engine::Ref<LoadAssets> self(this);
    for (size_t i = 0; i < GamesIcon.size(); ++i)
        if (auto* b = GamesIcon[i] ? GamesIcon[i]->GetComponent<engine::Button>() : nullptr)
            b->onClick.AddListener([self, n = std::to_string(i + 1)] {
                if (self) self->OnClicked(n);
            });
    for (size_t i = 0; i < LargeImage.size(); ++i)
        if (auto* b = LargeImage[i] ? LargeImage[i]->GetComponent<engine::Button>() : nullptr)
            b->onClick.AddListener([self, i] {
                if (self) self->OnFeatureClick(int(i));
            });
    if (closeButton)
        closeButton->onClick.AddListener([self] {
            if (self) self->CloseApp();
        });
}

// Each side moves out by the same amount, so the panel gains twice `grow` in width and keeps its
// centre.
void LoadAssets::ChangetoFit() {
    if (!Panel) return;
    const engine::Rect r = Panel->rect();
    engine::LogInfo("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", r.x, r.y, r.width, r.height);
    const float grow = kWidenPerEntry * float(URL.size());
    Panel->SetOffsetMin(Panel->offsetMin() - engine::Vec2(grow, 0));
    Panel->SetOffsetMax(Panel->offsetMax() + engine::Vec2(grow, 0));
}

engine::Routine LoadAssets::Entrance() {
    co_await engine::WaitSeconds(5);
    if (anim) anim->SetTrigger("In");
}

engine::Routine LoadAssets::Run() {
    ChangetoFit();
    // Started on its own so that its 5 s wait runs alongside the download and does not delay it.
    StartCoroutine(Entrance());
    const std::string url = engine::BuildSettings::Current().gamesCatalogueUrl;
    if (!DocumentConfigured(url, "games catalogue", "remote.games_catalogue")) co_return;
    std::optional<std::string> body = DocumentBody(co_await engine::Web::Get(url));
    if (!body) co_return;
    CatalogueReading doc = ReadGamesCatalogue(*body);
    const auto n = size_t(doc.count);
    URL.assign(n, {});
    Tex.assign(n, nullptr);
    OpenURL.assign(n, {});
    thumbUrl.assign(n, {});
    GameTitle.assign(n, {});
    // ProcessGames: the store, thumbnail and large-picture addresses are kept in the preference
    // store as they are read; a game lacking a child ends the reading there.
    for (const CatalogueGame& g : doc.games) {
        // `fields` tells how many children were read, in order. A game with 2 has its store and
        // thumbnail addresses stored, then the check below ends the loop before its array entries
        // are filled. That check also keeps counter2 inside the n entries.
        if (g.fields >= 1) engine::Prefs::SetString(PrefKeys::PlayStoreLink(counter2), g.PlayStoreLink);
        if (g.fields >= 2) engine::Prefs::SetString(PrefKeys::Thumb(counter2), g.Thumb);
        if (g.fields >= 3) engine::Prefs::SetString(PrefKeys::Large(counter2), g.Large);
        if (g.fields < 4 || counter2 >= int(n)) break;
        const auto i = size_t(counter2);
        OpenURL[i] = g.PlayStoreLink;
        thumbUrl[i] = g.Thumb;
        URL[i] = g.Large;
        GameTitle[i] = g.Title;
        ++counter2;
    }
    // Tested after the loop, so games read before the problem stay stored, but no picture is
    // loaded.
    if (!doc.problem.empty()) {
        engine::LogWarning("games catalogue {}: {}", engine::AddressForLog(url), doc.problem);
        co_return;
    }
    if (anrdoid) anrdoid->SetActive(true);
    // Slots the document does not fill stay out of sight; games beyond the slots get none.
    for (size_t i = n; i < GamesIcon.size(); ++i)
        if (GamesIcon[i]) GamesIcon[i]->SetActive(false);
    for (int i = 0; i < int(n); ++i) {
        StartCoroutine(LoadThumb(i));
        StartCoroutine(LoadLarge(i));
    }
}

engine::Routine LoadAssets::LoadThumb(int i) {
    engine::PictureResult pic = co_await engine::WebPicture::Get(thumbUrl[size_t(i)]);
    if (!pic.ok) co_return;  // logged; the slot keeps its placeholder
    // The size is checked again because the array may have changed during the download.
    if (i < int(Tex.size())) Tex[size_t(i)] = pic.texture;
    engine::GameObject* slot = At(GamesIcon, i);
    engine::Image* img = slot ? slot->GetComponent<engine::Image>() : nullptr;
    if (!img) co_return;
    // The thumbnail's region from the lower-left corner, never past the picture's own edges.
    const float w = float(std::min(kThumbWidth, pic.texture->width));
    const float h = float(std::min(kThumbHeight, pic.texture->height));
    img->sprite = engine::Sprite::FromTexture(pic.texture, {0, 0, w, h}, {0, 0}, 100.0f);
}

engine::Routine LoadAssets::LoadLarge(int i) {
    engine::PictureResult pic = co_await engine::WebPicture::Get(URL[size_t(i)]);
    if (!pic.ok) co_return;  // logged; the view keeps its placeholder
    // Shared by all the large downloads: it ends up holding whichever picture finished last.
    FeatureTex = pic.texture;
    if (engine::RawImage* surface = At(LargeGame, i)) surface->texture = pic.texture;
}

void LoadAssets::OnClicked(const std::string& button) {
    int k = 0;
    // The whole text has to be a number: "3" gives k = 3, while "3a", an empty text or a value too
    // big for int is refused. Game 3 then uses entry 2 of Selecter and LargeImage.
    auto [end, ec] = std::from_chars(button.data(), button.data() + button.size(), k);
    if (ec != std::errc() || end != button.data() + button.size()) {
        engine::LogWarning("games catalogue: '{}' is not a game number", button);
        return;
    }
    ButtonSelecter(k);
    for (auto& view : LargeImage) {
        if (!view || !view->activeSelf()) continue;
        if (auto* a = view->GetComponent<engine::Animator>()) a->SetTrigger("Out");
        StartCoroutine(HideAfterOut(view));
    }
    // The new picture appears after 0.2 s, while the one going out is hidden only after 0.5 s, so
    // the two animations overlap.
    if (engine::GameObject* v = At(LargeImage, k - 1)) StartCoroutine(ShowLater(v));
}

// Takes the reference by value: the caller's loop variable is gone by the time the wait ends, and
// the view itself may be too, hence the test.
engine::Routine LoadAssets::HideAfterOut(engine::Ref<engine::GameObject> view) {
    co_await engine::WaitSeconds(0.5);
    if (view) view->SetActive(false);
}

engine::Routine LoadAssets::ShowLater(engine::Ref<engine::GameObject> view) {
    co_await engine::WaitSeconds(0.2);
    if (!view) co_return;
    // Activated before the trigger is set, so the animator is live when it receives it.
    view->SetActive(true);
    if (auto* a = view->GetComponent<engine::Animator>()) a->SetTrigger("In");
}

void LoadAssets::ButtonSelecter(int i) {
    // Clears every marker first, so at most one is lit; a number without a marker leaves them all
    // dark.
    for (auto& s : Selecter)
        if (s) s->SetActive(false);
    if (engine::GameObject* s = At(Selecter, i - 1)) s->SetActive(true);
}

void LoadAssets::OnFeatureClick(int index) {
    // OpenURL is sized only once the catalogue has been read, so an early click can land here and
    // is just logged.
    if (index < 0 || index >= int(OpenURL.size())) {
        engine::LogWarning("games catalogue: no store page for game {}", index);
        return;
    }
    engine::Platform::OpenURL(OpenURL[size_t(index)]);
}

// Hides the panel only; the application keeps running, and so do downloads already started by Run.
void LoadAssets::CloseApp() {
    engine::LogInfo("Quit MoreGames Panel");
    if (MoreGamesPanel) MoreGamesPanel->SetActive(false);
}

void LoadAssets::RemapRefs(const engine::CloneMap& map) {
    for (auto& r : LargeGame) map.Remap(r);
    for (auto* list : {&LargeImage, &GamesIcon, &Selecter})
        for (auto& r : *list) map.Remap(r);
    map.Remap(Panel);
    map.Remap(anim);
    map.Remap(anrdoid);
    map.Remap(MoreGamesPanel);
    map.Remap(closeButton);
}

}  // namespace game
