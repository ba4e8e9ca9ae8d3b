#include "content/scenes/promo_panels.h"

#include <string>
#include <vector>

#include "content/promo/promo_pictures.h"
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
    GameObject* root = engine::Engine::Current().CreateTemplate(name, loader);
    root->AddComponent<engine::RectTransform>();
    Stretch(root);
    AddImage(root, engine::Sprite("White"), {0, 0, 0, 0.75f});
    auto* content = root->AddComponent<Orvanta::MoreGames_Loading>();
    GameObject* card = &Window("FeaturedCard", root, {0, 0}, {920, 470})->gameObject();
    kit::GrowIn(card);
    content->account = kit::AddLabel(card, "FeaturedAccount", {{-300, 200}, {300, 40}},
                                     {.text = kPublisher, .color = kit::Colour("amber"), .fontSize = 24, .bold = true});
    content->account->alignment = engine::TextAnchor::MiddleLeft;
    content->ExitButton = CloseCross("FeaturedExitButton", card, {418, 193});
    MarkBack(content->ExitButton.get());
    Image* shotFrame = CreateImage("FeaturedShotFrame", card, engine::Sprite("RoundedPanel"), {-190, -15}, {500, 290});
    shotFrame->color = kit::Colour("card");
    content->splash = CreateImage("FeaturedShot", card, engine::Sprite(promo::kPlaceholder), {-190, -15}, {480, 270});
    content->splash->preserveAspect = true;
    content->icon = CreateImage("FeaturedIcon", card, engine::Sprite(promo::kPlaceholder), {255, 95}, {128, 128});
    content->title = kit::AddLabel(card, "FeaturedTitle", {{255, 3}, {330, 50}}, {.fontSize = 32, .bold = true});
    Image* stars = CreateImage("FeaturedStars", card, engine::Sprite(promo::kStars), {255, -50}, {200, 40});
    stars->type = Image::Type::Filled;
    stars->fillMethod = Image::FillMethod::Horizontal;
    CreateImage("StarsOutline", &stars->gameObject(), engine::Sprite(promo::kStarsBack), {0, 0}, {200, 40});
    stars->gameObject().SetActive(false);
    content->stars = stars;
    content->download = kit::AddButton(card, "FeaturedDownloadButton", {{255, -140}, {280, 80}},
                                       {.text = "Download", .color = kit::Colour("green"), .fontSize = 34, .bold = true, .clickSound = true});
    MarkDefault(content->download.get());
    root->SetActive(false);
    return root;
}

// The banner variant: a strip with the featured game's icon, name and download button.
GameObject* BuildBanner(const char* name, GameObject* loader, Vec2 anchor, float y) {
    GameObject* root = engine::Engine::Current().CreateTemplate(name, loader);
    auto* content = root->AddComponent<Orvanta::MoreGames_Loading>();
    Image* strip = AddImage(root, engine::Sprite("RoundedPanel"), kit::Colour("window"));
    auto* rt = root->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = {640, 96};
    rt->SetAnchoredPosition({0, y});
    (void)strip;
    content->icon = CreateImage("BannerIcon", root, engine::Sprite(promo::kPlaceholder), {-270, 0}, {76, 76});
    content->title = kit::AddLabel(root, "BannerTitle", {{-60, 14}, {320, 40}}, {.fontSize = 28, .bold = true});
    content->account = kit::AddLabel(root, "BannerAccount", {{-60, -22}, {320, 30}},
                                     {.text = kPublisher, .color = kit::Colour("amber"), .fontSize = 20});
    content->download = kit::AddButton(root, "BannerDownloadButton", {{225, 0}, {170, 64}},
                                       {.text = "Download", .color = kit::Colour("green"), .fontSize = 26, .bold = true, .clickSound = true});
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
    // Under Free Cash and Daily Bonus, in the column pinned to the top-left corner.
    Button* more = kit::AddButton(mainScreen, "MoreGamesButton", {{-505, 30}, {230, 70}, anchor::kTopLeft},
                                  {.text = "More games", .color = {0.16f, 0.55f, 0.78f, 1}, .fontSize = 27, .bold = true,
                                   .clickSound = true});
    engine::Ref<GameObject> canvasRef(canvas), templateRef(catalogue);
    auto open = std::make_shared<engine::Ref<GameObject>>();
    more->onClick.AddListener([canvasRef, templateRef, open] {
        if (!canvasRef || !templateRef) return;
        if (*open) engine::Destroy(open->get());
        GameObject* panel = engine::Instantiate(*templateRef, canvasRef.get(), false);
        panel->SetActive(true);
        *open = panel;
    });

    Button* featured = kit::AddButton(mainScreen, "FeaturedGameButton", {{-505, -55}, {230, 70}, anchor::kTopLeft},
                                      {.text = "Featured game", .color = {0.52f, 0.36f, 0.82f, 1}, .fontSize = 25,
                                       .bold = true, .clickSound = true});
    featured->onClick.AddListener([] {
        if (MoreGameData::Instance) MoreGameData::Instance->ShowMoreGamesInterstitial();
    });

    // The strip of the publisher's games at the right edge.
    // Each entry brings its own card, so the strip is as long as the games it shows.
    GameObject* strip = CreateUiObject("MoreGamesStrip", mainScreen, {1, 0.5f}, {-115, 10}, {200, 440});
    Image* header = CreateImage("MoreGamesStripHeader", strip, engine::Sprite("RoundedPanel"), {0, 192}, {200, 48});
    header->color = kit::Colour("card");
    header->raycastTarget = false;
    kit::AddLabel(&header->gameObject(), "MoreGamesStripTitle", {{0, 0}, {190, 40}},
                  {.text = kPublisher, .color = kit::Colour("amber"), .fontSize = 22, .bold = true});
    auto* menuStrip = strip->AddComponent<Orvanta::MoreGames_MainMenu>();
    menuStrip->itemTemplate = BuildStripEntry();
    menuStrip->itemsParent = strip;
    menuStrip->firstItemPosition = {0, 103};
    menuStrip->itemStep = {0, -124};
    Image* empty = CreateImage("MoreGamesStripEmpty", strip, engine::Sprite("RoundedPanel"), {0, 90}, {200, 140});
    empty->color = kit::Colour("card");
    empty->raycastTarget = false;
    kit::AddLabel(&empty->gameObject(), "MoreGamesStripEmptyText", {{0, 0}, {176, 120}},
                  {.text = "Our other games show here when you are online.", .color = kit::Colour("dim"), .fontSize = 20});
    menuStrip->emptyNote = &empty->gameObject();
}

}  // namespace content
