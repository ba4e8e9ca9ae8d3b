#include "content/scenes/promo_panels.h"

#include <string>
#include <vector>

#include "content/promo/promo_pictures.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "game/promo/load_assets.h"
#include "game/promo/more_game_data.h"
#include "game/promo/more_games_loading.h"
#include "game/promo/more_games_main_menu.h"

using namespace game;

namespace content {

namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
namespace kit = engine::kit;

constexpr int kCatalogueSlots = 6;
constexpr Vec2 kThumbSize{144, 91};
constexpr float kThumbPitch = 160;
constexpr Vec2 kLargeSize{536, 268};
constexpr char kPublisher[] = "Korbel Games";

Image* Window(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
    Image* w = CreateImage(name, parent, engine::Sprite("RoundedPanel"), pos, size);
    w->color = kit::Colour("window");
    return w;
}

Button* CloseCross(const std::string& name, GameObject* parent, Vec2 pos) {
    Button* b = kit::AddButton(parent, name, {pos, {60, 60}}, {.color = kit::Colour("panel_light"), .clickSound = true});
    kit::AddIcon(&b->gameObject(), "Cross", {{0, 0}, {34, 34}}, {.picture = "Cross", .color = {0.95f, 0.35f, 0.3f, 1}});
    return b;
}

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
    root->AddComponent<engine::RectTransform>();
    Stretch(root);
    AddImage(root, engine::Sprite("White"), {0, 0, 0, 0.6f});  // takes every tap meant for the menu
    auto* assets = root->AddComponent<LoadAssets>();
    assets->MoreGamesPanel = root;
    // One entry per slot: the panel's strip widens for each before the document arrives.
    assets->URL.assign(kCatalogueSlots, "");

    GameObject* window = &Window("CatalogueWindow", root, {0, 0}, {1040, 500})->gameObject();
    assets->anim = InOut(window, 0.94f, 0.3f);
    kit::AddLabel(window, "CatalogueTitle", {{0, 212}, {600, 56}},
                  {.text = "More games", .color = kit::Colour("amber"), .fontSize = 40, .bold = true});
    kit::AddLabel(window, "CataloguePublisher", {{-390, 212}, {220, 40}},
                  {.text = kPublisher, .color = kit::Colour("dim"), .fontSize = 22});
    assets->closeButton = CloseCross("CatalogueCloseButton", window, {478, 212});
    MarkBack(assets->closeButton.get());
    // Under the section: what shows while the document has not been read.
    kit::AddLabel(window, "CatalogueWaiting", {{0, 40}, {460, 110}},
                  {.text = "Games appear here when you are online.", .color = kit::Colour("dim"), .fontSize = 28});

    GameObject* section = CreateUiObject("Android", window, {0, 0}, {1040, 500});
    assets->anrdoid = section;
    const auto placeholder = engine::SpriteLibrary::Find(promo::kPlaceholder);
    for (int i = 0; i < kCatalogueSlots; ++i) {
        const std::string n = std::to_string(i + 1);
        Image* frame = CreateImage("LargeImage" + n, section, engine::Sprite("RoundedPanel"), {0, 40}, kLargeSize + Vec2(16));
        frame->color = kit::Colour("card");
        GameObject* view = &frame->gameObject();
        auto* raw = CreateUiObject("LargeGame" + n, view, {0, 0}, kLargeSize)->AddComponent<engine::RawImage>();
        raw->texture = placeholder;
        view->AddComponent<Button>()->targetGraphic = frame;
        InOut(view, 0.2f, 0.2f);
        view->SetActive(i == 0);
        assets->LargeImage.emplace_back(view);
        assets->LargeGame.emplace_back(raw);
    }
    Image* strip = CreateImage("ThumbStrip", section, engine::Sprite("RoundedPanel"), {0, -168}, {520, 116});
    strip->color = kit::Colour("card");
    strip->raycastTarget = false;
    assets->Panel = strip->rectTransform();
    for (int i = 0; i < kCatalogueSlots; ++i) {
        const std::string n = std::to_string(i + 1);
        const Vec2 at{kThumbPitch * (float(i) - (kCatalogueSlots - 1) * 0.5f), -168};
        Image* mark = kit::AddIcon(section, "Selecter" + n, {at, kThumbSize + Vec2(16)},
                                   {.picture = "RoundedPanelOutline", .color = kit::Colour("gold")});
        mark->gameObject().SetActive(i == 0);
        assets->Selecter.emplace_back(&mark->gameObject());
        Button* slot = CreateButton("GamesIcon" + n, section, "", at, kThumbSize);
        slot->GetComponent<Image>()->sprite = engine::Sprite(promo::kPlaceholder);
        assets->GamesIcon.emplace_back(&slot->gameObject());
    }
    section->SetActive(false);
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

// The banner variant: a strip at the top or bottom edge with the featured game's icon, name and
// download button.
GameObject* BuildBanner(const char* name, GameObject* loader, Vec2 anchor, float y) {
    GameObject* root = engine::Engine::Current().CreateTemplate(name, loader);
    auto* content = root->AddComponent<Orvanta::MoreGames_Loading>();
    AddImage(root, engine::Sprite("RoundedPanel"), kit::Colour("window"));
    auto* rt = root->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = {640, 96};
    rt->SetAnchoredPosition({0, y});
    layouts::Layout ui = layouts::BuildLayout("more_games_banner", root);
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
    auto* item = entry->AddComponent<Orvanta::MoreGamesList>();
    entry->AddComponent<engine::RectTransform>()->sizeDelta = {180, 116};
    Image* back = AddImage(entry, engine::Sprite("RoundedPanel"), kit::Colour("panel_light"));
    item->Download = entry->AddComponent<Button>();
    item->Download->targetGraphic = back;
    item->icon = CreateImage("EntryIcon", entry, engine::Sprite(promo::kPlaceholder), {0, 14}, {80, 80});
    item->icon->raycastTarget = false;
    item->title = kit::AddLabel(entry, "EntryTitle", {{0, -42}, {172, 28}}, {.fontSize = 18, .bold = true});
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
    data->BannerTop = BuildBanner("BannerTop", obj, {0.5f, 1}, -60);
    data->BannerBottom = BuildBanner("BannerBottom", obj, {0.5f, 0}, 60);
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
    menuStrip->firstItemPosition = {0, 103};
    menuStrip->itemStep = {0, -124};
    menuStrip->emptyNote = ui.Object("MoreGamesStripEmpty");
    ui.Finish({});
}

}  // namespace content
