#include "content/scenes/promo_panels.h"

#include <string>
#include <vector>

#include "content/promo/promo_pictures.h"
#include "content/scenes/layout_loader.h"
#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/promo/load_assets.h"
#include "game/promo/more_game_data.h"
#include "game/promo/more_games_loading.h"
#include "game/promo/more_games_main_menu.h"

using namespace game;

namespace content {

namespace {

using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;

constexpr int kCatalogueSlots = 6;
constexpr char kPublisher[] = "Korbel Games";

// A scale tween on `obj` from `from` to full size; "In" plays it forward, "Out" back.
engine::Animator* InOut(GameObject* obj, float from, float seconds) {
    auto* tw = obj->AddComponent<engine::TweenScale>();
    tw->from = {from, from, 1};
    tw->to = {1, 1, 1};
    tw->duration = seconds;
    tw->ease = engine::Ease::OutCubic;
    auto* anim = obj->AddComponent<engine::Animator>();
    anim->clips.push_back({"In", tw, true, true});
    anim->clips.push_back({"Out", tw, false, true});
    return anim;
}

// ---- games catalogue ----

GameObject* BuildCatalogueTemplate() {
    GameObject* root = engine::Engine::Current().CreateTemplate("GamesCataloguePanel");
    auto* assets = root->AddComponent<LoadAssets>();
    assets->MoreGamesPanel = root;
    // One entry per slot: the panel's strip widens for each before the document arrives.
    assets->URL.assign(kCatalogueSlots, "");
    const auto placeholder = engine::SpriteLibrary::Find(promo::kPlaceholder);
    layouts::Layout ui = layouts::BuildLayout(
        "games_catalogue", root,
        {{"CatalogueWindow", [&](layouts::Layout& l) { assets->anim = InOut(l.Object("CatalogueWindow"), 0.94f, 0.3f); }},
         {"LargeImage",
          [&](layouts::Layout& l) {
              for (int i = 0; i < kCatalogueSlots; ++i) {
                  const std::string n = std::to_string(i + 1);
                  GameObject* view = l.Copy("LargeImage", l.Holder("Android"), "LargeImage" + n);
                  auto* raw = l.Copy("LargeGame", view, "LargeGame" + n)->AddComponent<engine::RawImage>();
                  raw->texture = placeholder;
                  InOut(view, 0.2f, 0.2f);
                  view->SetActive(i == 0);
                  assets->LargeImage.emplace_back(view);
                  assets->LargeGame.emplace_back(raw);
              }
          }},
         {"GamesIcon", [&](layouts::Layout& l) {
              for (int i = 0; i < kCatalogueSlots; ++i) {
                  const std::string n = std::to_string(i + 1);
                  const Vec2 at = l.List("Thumbs").At(i).position;
                  GameObject* mark = l.Copy("Selecter", l.Holder("Android"), "Selecter" + n, at);
                  mark->SetActive(i == 0);
                  assets->Selecter.emplace_back(mark);
                  assets->GamesIcon.emplace_back(l.Copy("GamesIcon", l.Holder("Android"), "GamesIcon" + n, at));
              }
          }}});
    ui.Get<Text>("CataloguePublisher")->text = kPublisher;
    assets->closeButton = ui.Get<Button>("CatalogueCloseButton");
    assets->anrdoid = ui.Object("Android");
    Image* strip = ui.Get<Image>("ThumbStrip");
    assets->Panel = strip->rectTransform();
    ui.Finish({});
    return root;
}

// ---- more-games overlays ----

// The interstitial's content: the featured game's screenshot, icon, name, rating and download.
GameObject* BuildInterstitial(const char* name, GameObject* loader) {
    // Built under the file's name (its popup is built on the root), then named for its place.
    GameObject* root = engine::Engine::Current().CreateTemplate("FeaturedInterstitial", loader);
    layouts::Layout ui = layouts::BuildLayout("more_games_interstitial", root);
    root->name = name;
    ui.Holder("FeaturedInterstitial")->name = "FeaturedCard";
    auto* content = root->AddComponent<Orvanta::MoreGames_Loading>();
    content->account = ui.Get<Text>("FeaturedAccount");
    content->account->text = kPublisher;
    content->ExitButton = ui.Get<Button>("FeaturedExitButton");
    content->splash = ui.Get<Image>("FeaturedShot");
    content->splash->preserveAspect = true;
    content->icon = ui.Get<Image>("FeaturedIcon");
    content->title = ui.Get<Text>("FeaturedTitle");
    Image* stars = ui.Get<Image>("FeaturedStars");
    stars->type = Image::Type::Filled;
    stars->fillMethod = Image::FillMethod::Horizontal;
    content->stars = stars;
    content->download = ui.Get<Button>("FeaturedDownloadButton");
    ui.Finish({});
    return root;
}

// The banner variant: a strip at the top edge with the featured game's icon, name and download
// button, or the same strip mirrored to the bottom edge.
GameObject* BuildBanner(const char* name, GameObject* loader, bool bottom) {
    // Built under the file's name, then named for its place.
    GameObject* root = engine::Engine::Current().CreateTemplate("MoreGamesBanner", loader);
    layouts::Layout ui = layouts::BuildLayout("more_games_banner", root);
    root->name = name;
    if (bottom) {
        auto* rt = root->GetComponent<engine::RectTransform>();
        rt->anchorMin.y = rt->anchorMax.y = 1 - rt->anchorMin.y;
        rt->SetAnchoredPosition({rt->anchoredPosition().x, -rt->anchoredPosition().y});
    }
    auto* content = root->AddComponent<Orvanta::MoreGames_Loading>();
    content->icon = ui.Get<Image>("BannerIcon");
    content->title = ui.Get<Text>("BannerTitle");
    content->account = ui.Get<Text>("BannerAccount");
    content->account->text = kPublisher;
    content->download = ui.Get<Button>("BannerDownloadButton");
    ui.Finish({});
    root->SetActive(false);
    return root;
}

// ---- the menu strip ----

GameObject* BuildStripEntry() {
    GameObject* entry = engine::Engine::Current().CreateTemplate("MoreGamesEntry");
    layouts::Layout ui = layouts::BuildLayout("more_games_entry", entry);
    auto* item = entry->AddComponent<Orvanta::MoreGamesList>();
    item->Download = ui.Get<Button>("MoreGamesEntry");
    item->icon = ui.Get<Image>("EntryIcon");
    item->title = ui.Get<Text>("EntryTitle");
    ui.Finish({});
    return entry;
}

}  // namespace

GameObject* CreateMoreGamesLoader() {
    promo::PaintPanelPictures();
    GameObject* obj = engine::CreateObject("MoreGameData");
    auto* data = obj->AddComponent<MoreGameData>();
    data->AccountTitle = kPublisher;
    // Top variants for a canvas that carries the advertising facade, bottom variants otherwise. The
    // canvas keeps out of the ad banner's strip, so the interstitials are alike; the more-games
    // banners take the top or the bottom edge.
    data->InterstitialTop = BuildInterstitial("InterstitialTop", obj);
    data->InterstitialBottom = BuildInterstitial("InterstitialBottom", obj);
    data->BannerTop = BuildBanner("BannerTop", obj, false);
    data->BannerBottom = BuildBanner("BannerBottom", obj, true);
    return obj;
}

void BuildPromoPanels(GameObject* canvas, GameObject* mainScreen) {
    CreateMoreGamesLoader();

    // "More games" opens a fresh catalogue panel each time: every opening reads the document anew.
    GameObject* catalogue = BuildCatalogueTemplate();
    // Under Free Cash and Daily Bonus, in the column pinned to the top-left corner; the strip of
    // the publisher's games at the right edge.
    layouts::Layout ui = layouts::BuildLayout("more_games_menu", mainScreen);
    engine::Ref<GameObject> canvasRef(canvas), templateRef(catalogue);
    auto open = std::make_shared<engine::Ref<GameObject>>();
    ui.Get<Button>("MoreGamesButton")->onClick.AddListener([canvasRef, templateRef, open] {
        if (!canvasRef || !templateRef) return;
        if (*open) engine::Destroy(open->get());
        GameObject* panel = engine::Instantiate(*templateRef, canvasRef.get(), false);
        panel->SetActive(true);
        *open = panel;
    });
    ui.Get<Button>("FeaturedGameButton")->onClick.AddListener([] {
        if (MoreGameData::Instance) MoreGameData::Instance->ShowMoreGamesInterstitial();
    });

    // Each entry brings its own card, so the strip is as long as the games it shows.
    GameObject* strip = ui.Object("MoreGamesStrip");
    ui.Get<Text>("MoreGamesStripTitle")->text = kPublisher;
    auto* menuStrip = strip->AddComponent<Orvanta::MoreGames_MainMenu>();
    menuStrip->itemTemplate = BuildStripEntry();
    menuStrip->itemsParent = strip;
    menuStrip->firstItemPosition = ui.List("MoreGamesEntries").first;
    menuStrip->itemStep = ui.List("MoreGamesEntries").step;
    menuStrip->emptyNote = ui.Object("MoreGamesStripEmpty");
    ui.Finish({});
}

}  // namespace content
