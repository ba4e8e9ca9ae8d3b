// A real window (software OpenGL under a virtual X server when there is no display): a scene
// of meshes and an interface canvas is drawn, screenshotted and clicked.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/sdl_input.h"
#include "engine/render/components.h"
#include "engine/render/game_window.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "tests/render/display.h"

using namespace engine;

namespace {

// Channels are held as ints so that a failing check prints them as numbers; streamed as uint8_t
// they would come out as characters.
struct Rgb {
    int r, g, b;
};

// Pixels lie row by row with four bytes each, so pixel (x, y) starts at byte (y * w + x) * 4. The
// fourth byte is stored but neither method reads it. A default Picture has zero size and no bytes.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // Clamps the point, so a projected position slightly off the picture reads the nearest edge
    // pixel instead of running out of the buffer. The picture must not be empty: with w or h at 0
    // the clamp range is upside down and there is no byte to read.
    Rgb At(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    int DistinctColours() const {
        std::set<int> seen;
        // Keeps the top five bits of red, green and blue and packs them into one 15-bit key, so
        // near-identical shades count once. For example (200, 100, 50) becomes 25, 12, 6 and the
        // key 25600 + 384 + 6 = 25990; a red of 207 gives that same key.
        for (size_t i = 0; i < px.size(); i += 4) seen.insert((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3));
        return int(seen.size());
    }
};

// When the file can't be loaded the result is an empty Picture, not an error. Callers must compare
// w and h with the expected size before calling At.
Picture Load(const std::string& path) {
    Picture p;
    auto tex = LoadTexture(path);
    if (!tex) return p;
    p.w = tex->width;
    p.h = tex->height;
    p.px = tex->pixels;
    return p;
}

// The mesh and material are set as shared ones, so objects given the same pointer use the same
// data. An edit meant for one object has to go through its own copy, as BuildScene does for the
// blue box.
GameObject* MeshObject(const std::string& name, MeshPtr mesh, MaterialPtr mat, Vec3 pos) {
    GameObject* o = CreateObject(name);
    o->transform.SetLocalPosition(pos);
    o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
    return o;
}

GameObject* UiObject(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject* o = CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    // Both anchors sit on one point, so sizeDelta is the size itself and pos is an offset from
    // that point. Y grows upwards: anchor {0, 1} with pos {50, -50} puts the centre 50 units in
    // from the left and 50 down from the top.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return o;
}

// The engine is declared first and is therefore destroyed last, after the fixture has let go of
// its share of the window. The renderer, input, box and button pointers are plain ones that the
// fixture doesn't delete.
struct Fixture {
    Engine engine;
    std::shared_ptr<Window> window;
    Renderer* renderer = nullptr;
    SdlInput* sdl = nullptr;
    GameObject* redBox = nullptr;
    GameObject* blueBox = nullptr;
    Button* button = nullptr;
    int clicks = 0;

    // Must succeed before any other method is used, since it fills in the window, renderer and
    // input. On failure it returns false with the reason in error and leaves those pointers null,
    // which is why tests assert on it first.
    bool Open(std::string& error) {
        WindowConfig wc;
        wc.title = "render test";
        // Without vsync a test's frames don't have to wait for the display's refresh.
        wc.vsync = false;
        GameWindow gw;
        if (!OpenGameWindow(engine, wc, gw, error)) return false;
        // The GameWindow is a local, so its shared pointer is copied here to keep the window
        // within reach of the tests after Open returns.
        window = gw.window;
        renderer = gw.renderer;
        sdl = gw.input;
        engine.AddService(std::make_unique<UIEventSystem>(engine));  // reads the input service: the mouse arrives as the first touch
        return true;
    }

    // Can run directly or as a scene's loader. A second run overwrites redBox, blueBox and button,
    // so they point into the scene built last.
    void BuildScene() {
        GameObject* cam = CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.SetLocalPosition({0, 5, -11});
        cam->transform.LookAt({0, 0.8f, 0});
        cam->AddComponent<Camera>()->fieldOfView = 55;
        cam->AddComponent<Skybox>()->material =
            Material::Sky("Day", Color(0.2f, 0.42f, 0.85f), Color(0.78f, 0.86f, 0.95f), Color(0.3f, 0.3f, 0.28f));

        GameObject* sun = CreateObject("Sun");
        sun->transform.SetEulerAngles({50, 30, 0});
        auto* light = sun->AddComponent<Light>();
        light->type = LightType::Directional;
        light->color = Color(1, 0.96f, 0.88f);
        light->intensity = 1.1f;
        light->shadows = LightShadows::Soft;

        MeshObject("Ground", shapes::Plane(60, 60, 4), Material::Create("Asphalt", Color(0.35f, 0.37f, 0.36f)), {0, 0, 0});
        // Unlit, so the boxes' colours on screen don't depend on the sun, shadows or lamp and can
        // be checked against fixed limits. Both boxes start out with this one material.
        auto red = Material::Unlit("Red", Color(1, 0, 0));
        redBox = MeshObject("RedBox", shapes::Box(), red, {-3.5f, 0.5f, 0});
        blueBox = MeshObject("BlueBox", shapes::Box(), red, {3.5f, 0.5f, 0});
        // If this edit reached the shared material, the red box would turn blue too and the scene
        // test's check on it would fail.
        blueBox->GetComponent<MeshRenderer>()->material()->color = Color(0, 0, 1);  // its own copy only

        GameObject* car = MeshObject("Car", shapes::CarBody(), Material::Create("Paint", Color(0.95f, 0.75f, 0.1f)), {0, 0, 1.5f});
        car->transform.SetEulerAngles({0, 30, 0});
        // Replaces the single material that MeshObject has just set with a list of three.
        car->GetComponent<MeshRenderer>()->SetMaterials(
            {Material::Create("Paint", Color(0.95f, 0.75f, 0.1f)), Material::Create("Glass", Color(0.1f, 0.15f, 0.2f)),
             Material::Create("Trim")});
        for (float x : {-0.8f, 0.8f})
            for (float z : {-1.35f, 1.35f}) {
                GameObject* wheel = MeshObject("Wheel", shapes::Cylinder(0.36f, 0.25f), Material::Create("Tyre", Color(0.08f, 0.08f, 0.08f)), {x, 0.36f, z});
                // The position was set before there was a parent; passing false keeps those
                // numbers as local ones. The wheel at {0.8, 0.36, 1.35} is thus offset from the
                // car and turns with its 30 degrees, rather than staying at that place in the
                // world.
                wheel->transform.SetParent(&car->transform, false);
                wheel->transform.SetLocalEulerAngles({0, 0, 90});
            }
        auto ring = Material::Create("Ring", Color(0.2f, 0.9f, 0.3f));
        ring->emission = Color(0.1f, 0.4f, 0.1f);
        MeshObject("GreenRing", shapes::TorusRing(1.2f, 0.15f), ring, {-2, 1.5f, 5});
        MeshObject("Star", shapes::Star(0.6f), Material::Create("Gold", Color(1, 0.8f, 0.1f)), {2, 1.5f, 4});
        MeshObject("Arrow", shapes::Arrow(1.5f, 0.9f), Material::Create("Arrow", Color(1, 0.3f, 0.1f)), {0, 3, 1.5f});
        MeshObject("Ball", shapes::Sphere(0.6f), Material::Create("Ball", Color(0.8f, 0.2f, 0.8f)), {5, 0.6f, 4});

        GameObject* lamp = CreateObject("BrakeLight");
        lamp->transform.SetLocalPosition({0, 0.7f, -1});
        auto* pl = lamp->AddComponent<Light>();
        pl->color = Color(1, 0.1f, 0.1f);
        pl->intensity = 4;
        pl->range = 4;

        GameObject* smoke = CreateObject("Smoke");
        smoke->transform.SetLocalPosition({-1.5f, 0.3f, -1});
        // Pitching by -90 degrees points the object's forward direction straight up, the opposite
        // of the 90 that makes a camera look down in the ground tile test.
        smoke->transform.SetEulerAngles({-90, 0, 0});
        auto* ps = smoke->AddComponent<ParticleSystem>();
        // Forty particles a second living two seconds level off at about 80 alive. The scene test
        // asks for more than 10 after its first 30 frames.
        ps->emissionRate = 40;
        ps->startSpeed = 1.5f;
        ps->startLifetime = 2;
        ps->startSize = 0.8f;
        ps->endSizeMultiplier = 2.5f;
        ps->startColor = Color(0.85f, 0.85f, 0.85f, 0.6f);

        GameObject* canvasObj = CreateObject("Canvas");
        canvasObj->AddComponent<Canvas>();
        canvasObj->AddComponent<RectTransform>();
        GameObject* panel = UiObject("Panel", canvasObj, {0, 1}, {190, -70}, {340, 110});
        auto* pi = panel->AddComponent<Image>();
        pi->sprite = "RoundedPanel";
        pi->color = Color(0, 0, 0, 0.55f);
        GameObject* title = UiObject("Title", panel, {0.5f, 0.5f}, {0, 0}, {320, 100});
        auto* tt = title->AddComponent<Text>();
        tt->text = "Wrenchway workshop: deliver the car to the customer";
        tt->fontSize = 26;
        tt->alignment = TextAnchor::MiddleCenter;
        GameObject* gauge = UiObject("Gauge", canvasObj, {1, 0}, {-110, 110}, {180, 180});
        auto* gi = gauge->AddComponent<Image>();
        gi->sprite = "GaugeRing";
        gi->type = Image::Type::Filled;
        gi->fillMethod = Image::FillMethod::Radial360;
        // A radial fill of 0.7 covers 0.7 * 360 = 252 degrees of the ring.
        gi->SetFillAmount(0.7f);
        gi->color = Color(1, 0.55f, 0.1f);

        GameObject* btn = UiObject("PlayButton", canvasObj, {0.5f, 0}, {0, 90}, {260, 90});
        auto* bi = btn->AddComponent<Image>();
        bi->sprite = "Button";
        bi->color = Color(0.2f, 0.75f, 0.25f);
        button = btn->AddComponent<Button>();
        // The listener holds the fixture's address, so the fixture must stay in place for as long
        // as the button can be clicked.
        button->onClick.AddListener([this] { ++clicks; });
        GameObject* label = UiObject("Label", btn, {0.5f, 0.5f}, {0, 4}, {240, 80});
        auto* lt = label->AddComponent<Text>();
        lt->text = "PLAY";
        lt->fontSize = 44;
        lt->fontStyle = FontStyle::Bold;
        lt->alignment = TextAnchor::MiddleCenter;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame();
    }

    void PushMouse(Uint32 type, Vec2 p) { render_test::PushMouse(*window, type, p); }
};

// An unlit red box in front of a camera that clears to black.
GameObject* RedBoxOnBlack(GameObject*& camObj) {
    // The camera's object goes back through the reference so that a test can switch it off later.
    // It stands at z = -5 facing the origin, which puts the box on the centre pixel; black around
    // it means a missing box reads as 0 there.
    camObj = CreateObject("Camera");
    camObj->transform.SetLocalPosition({0, 0, -5});
    auto* cam = camObj->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 0);
    return MeshObject("Box", shapes::Box(), Material::Unlit("Red", Color(1, 0, 0)), {0, 0, 0});
}

using render_test::OutPath;

}  // namespace

// Draws BuildScene's scene, then compares the screenshot with what the camera and the button's
// rectangle predict, and finally sends mouse and quit events. The order matters, because the frame
// count checked near the end adds up the Frames calls before it.
TEST(RenderWindow, DrawsSceneAndInterfaceAndTheButtonTakesAClick) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    f.BuildScene();
    f.Frames(30);

    const std::string shot = OutPath("render_scene.png");
    ASSERT_TRUE(f.renderer->Screenshot(shot));
    Picture pic = Load(shot);
    // An unreadable screenshot gives a size of 0 by 0 and stops the test here, before At is asked
    // for a pixel.
    ASSERT_EQ(pic.w, int(f.window->drawableSize().x));
    ASSERT_EQ(pic.h, int(f.window->drawableSize().y));
    EXPECT_GT(pic.DistinctColours(), 200) << "the picture looks blank";
    EXPECT_GT(f.renderer->counters().objectsDrawn, 8);
    EXPECT_GT(f.renderer->counters().particles, 10);
    EXPECT_GT(f.renderer->counters().uiQuads, 10);

    // Objects appear where the camera's projection puts them, each with its own material copy.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vec2 screen = f.window->size();
    // Drawable pixels per window unit: 1 on an ordinary display, 2 where a window 1280 wide has
    // 2560 pixels. Projection, hit-testing and mouse events work in window units, while the
    // screenshot is in pixels, so positions are multiplied by this before sampling.
    float px = f.window->drawableSize().x / screen.x;
    Vec3 r = cam->WorldToScreenPoint(f.redBox->transform.position(), screen) * px;
    Vec3 b = cam->WorldToScreenPoint(f.blueBox->transform.position(), screen) * px;
    Rgb rp = pic.At(int(r.x), int(r.y)), bp = pic.At(int(b.x), int(b.y));
    EXPECT_TRUE(rp.r > 200 && rp.g < 60 && rp.b < 60) << rp.r << "," << rp.g << "," << rp.b;
    EXPECT_TRUE(bp.b > 200 && bp.r < 60 && bp.g < 60) << bp.r << "," << bp.g << "," << bp.b;
    Rgb sky = pic.At(pic.w / 2, 4);
    EXPECT_GT(sky.b, sky.r) << "sky at the top";

    // The button is drawn where the pointer service hit-tests it.
    Rect br = f.button->GetComponent<RectTransform>()->GetScreenRect();
    // Samples 8% in from the left edge at half height, about 21 units into a button 260 wide. That
    // lands on the green background, clear of the centred label, whose text would spoil the
    // colour.
    Rgb bt = pic.At(int((br.x + br.width * 0.08f) * px), int((br.y + br.height * 0.5f) * px));
    EXPECT_TRUE(bt.g > bt.r + 40 && bt.g > bt.b + 40) << bt.r << "," << bt.g << "," << bt.b;

    // A click elsewhere does nothing; a click on it fires once.
    f.PushMouse(SDL_MOUSEBUTTONDOWN, {20, screen.y * 0.5f});
    f.PushMouse(SDL_MOUSEBUTTONUP, {20, screen.y * 0.5f});
    f.Frames(3);
    EXPECT_EQ(f.clicks, 0);
    Vec2 c = br.center();
    f.PushMouse(SDL_MOUSEMOTION, c);
    f.PushMouse(SDL_MOUSEBUTTONDOWN, c);
    // Frames run between press and release, so the button sees the two in separate frames, as with
    // a real click.
    f.Frames(2);
    f.PushMouse(SDL_MOUSEBUTTONUP, c);
    f.Frames(2);
    EXPECT_EQ(f.clicks, 1);

    // Frame times are kept per shown frame; the last one drawn shows when the next is drawn.
    EXPECT_EQ(f.renderer->frameTimes().cpu().size(), 36u);
    EXPECT_GT(f.renderer->frameTimes().FrameSummary().p50, 0.0f);

    // Closing the window ends the run.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so the local may go out of scope; the next frame picks
    // it up.
    SDL_PushEvent(&quit);
    f.Frames(1);
    EXPECT_TRUE(f.engine.quitRequested());
}

// Runs as one long sequence on a single window: mesh edits, a broken mesh, texture uploads, a
// hidden camera and a resize. Later steps rely on what earlier ones left behind, such as the
// repaired box and the canvas picture.
TEST(RenderWindow, EditedMeshesUploadAgainAndTheFrameFollowsTheWindowSize) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    GameObject* camObj = nullptr;
    GameObject* box = RedBoxOnBlack(camObj);
    f.Frames(2);
    int w = 0, h = 0;
    auto px = f.renderer->ReadPixels(w, h);
    // Captures px, w and h by reference, so it reads whichever frame was read back last. Unlike
    // Picture::At it doesn't clamp, so the point must lie inside the frame. Don't keep the
    // returned pointer across a new ReadPixels, which replaces the buffer.
    auto at = [&](int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    EXPECT_EQ(at(w / 2, h / 2)[0], 255);

    // The dent code edits its own copy in place; the next frame draws the edit.
    MeshPtr own = box->GetComponent<MeshFilter>()->mesh();
    // Moving the vertices 50 units sideways takes the box out of view while its object stays put.
    // The centre then shows the black background, which proves the new vertices were drawn.
    for (Vec3& v : own->EditVertices()) v.x += 50;
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(w / 2, h / 2)[0], 0);

    // A mesh whose triangles point past its vertices is skipped with one log line, not drawn.
    log::Capture cap;
    // Brings back the unshifted vertices, so that once the triangles are valid again the box is
    // back at the centre.
    own->SetVertices(shapes::Box()->vertices());
    own->SetTriangles({0, 1, 999});
    f.Frames(2);
    EXPECT_EQ(cap.Count("not drawn"), 1);
    own->SetTriangles(shapes::Box()->triangles());
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(w / 2, h / 2)[0], 255);

    // A picture whose pixels change (a download arriving) is uploaded again once its version moves.
    GameObject* canvasObj = CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    auto* raw = UiObject("Picture", canvasObj, {0, 1}, {50, -50}, {80, 80})->AddComponent<RawImage>();
    raw->texture = Texture::Create(4, 4, Color(0, 1, 0));
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    float ratio = f.window->drawableSize().x / f.window->size().x;
    // The canvas lays out in units of a 1280 by 720 screen, so 50 units become 50 * width / 1280
    // window units, then pixels through ratio. A window 640 wide with ratio 1 gives 25. The point
    // is the centre of the 80 by 80 picture.
    int cx = int(50 * Canvas::screenSize().x / 1280 * ratio), cy = int(50 * Canvas::screenSize().y / 720 * ratio);
    EXPECT_EQ(at(cx, cy)[1], 255);
    // The comma keeps both assignments inside the loop: green goes to 0 and blue to 255 in each
    // pixel. Writing the bytes directly leaves the version alone, so the next frame still shows
    // green.
    for (size_t i = 0; i < raw->texture->pixels.size(); i += 4) raw->texture->pixels[i + 1] = 0, raw->texture->pixels[i + 2] = 255;
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(cx, cy)[1], 255) << "unchanged until the version moves";
    raw->texture->version++;
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(cx, cy)[2], 255);
    EXPECT_EQ(at(cx, cy)[1], 0);

    // A picture made Later keeps no pixels once uploaded, and is painted again for a new upload.
    int paints = 0;
    raw->texture = Texture::Later(4, 4, [&paints](Texture& t) {
        ++paints;
        // Writes just red and alpha. The later check that blue is 0 relies on the buffer arriving
        // zeroed.
        for (size_t i = 0; i < t.pixels.size(); i += 4) t.pixels[i] = t.pixels[i + 3] = 255;
    });
    f.Frames(2);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(cx, cy)[0], 255);
    EXPECT_EQ(at(cx, cy)[2], 0);
    // The pixels are dropped after the upload, and the two frames drawn so far painted them once.
    EXPECT_TRUE(raw->texture->pixels.empty());
    EXPECT_EQ(paints, 1);
    // There are no pixels left to upload at this point, so the new version can be met only by
    // running the painter again, which takes paints to 2.
    raw->texture->version++;
    f.Frames(1);
    px = f.renderer->ReadPixels(w, h);
    EXPECT_EQ(at(cx, cy)[0], 255) << "painted again, not drawn white or empty";
    EXPECT_EQ(at(cx, cy)[1], 0);
    EXPECT_EQ(paints, 2);

    // Hiding the camera's object leaves nothing to draw the scene through.
    EXPECT_TRUE(f.renderer->counters().cameraActive);
    camObj->SetActive(false);
    f.Frames(1);
    EXPECT_FALSE(f.renderer->counters().cameraActive);
    EXPECT_EQ(f.renderer->counters().objectsDrawn, 0);

    // A resize reaches the canvases and the frame picture.
    SDL_SetWindowSize(f.window->handle(), 640, 360);
    // The window system may take a while to apply the new size, so this keeps drawing frames for
    // up to 50 rounds with 10 ms pauses. The assertion after the loop catches a resize that never
    // arrives.
    for (int i = 0; i < 50 && f.window->width() != 640; ++i) {
        f.Frames(1);
        SDL_Delay(10);
    }
    f.Frames(1);
    ASSERT_EQ(f.window->width(), 640);
    EXPECT_EQ(Canvas::screenSize(), Vec2(640, 360));
    f.renderer->ReadPixels(w, h);
    EXPECT_EQ(w, int(f.window->drawableSize().x));
    EXPECT_EQ(h, int(f.window->drawableSize().y));
    EXPECT_EQ(w, 640);
}

TEST(RenderWindow, EachFrameShowsWhenTheNextIsDrawnButAScenesFirstAtOnce) {
    WW_REQUIRE_DISPLAY();
    // Frame times are noted as frames reach the screen.
    struct Case {
        bool overlap;
        size_t afterFirst, afterSecond, afterFive;
    };
    // With overlap, the scene's first frame is shown at once, the second waits, and each later
    // frame shows the one before it: 1, 1, then 4 after five frames. Without overlap a frame is
    // shown as it is drawn: 1, 2, 5.
    for (const Case& c : {Case{true, 1, 1, 4}, Case{false, 1, 2, 5}}) {
        Fixture f;
        std::string error;
        ASSERT_TRUE(f.Open(error)) << error;
        f.renderer->options().overlapPresent = c.overlap;
        f.engine.RegisterScene("Yard", [&] { f.BuildScene(); });
        f.engine.LoadSceneNow("Yard");
        auto shown = [&] { return f.renderer->frameTimes().frame().size(); };
        f.Frames(1);
        EXPECT_EQ(shown(), c.afterFirst) << "overlap " << c.overlap;
        f.Frames(1);
        EXPECT_EQ(shown(), c.afterSecond) << "overlap " << c.overlap;
        f.Frames(3);
        EXPECT_EQ(shown(), c.afterFive) << "overlap " << c.overlap;
        // The frame read back is the last one drawn, shown or not.
        auto redPixels = [&] {
            int w = 0, h = 0, red = 0;
            const std::vector<uint8_t> px = f.renderer->ReadPixels(w, h);
            // Each comparison adds 0 or 1, so red ends up as the number of strongly red pixels.
            // Other things in the scene may add some, which is why the test compares two counts
            // instead of expecting a fixed one.
            for (size_t i = 0; i < px.size(); i += 4) red += px[i] > 200 && px[i + 1] < 40 && px[i + 2] < 40;
            return red;
        };
        const int withBox = redPixels();
        f.redBox->SetActive(false);
        f.Frames(1);
        // With overlap on, the frame without the box has been drawn but not yet shown. A readback
        // of the shown frame would still contain the box, and the count would barely drop.
        EXPECT_LT(redPixels(), withBox - 500) << "overlap " << c.overlap << ": the red box was switched off for the last frame";
    }
}

TEST(RenderWindow, AScenesLoadIsCountedApartFromTheFramesOfEitherScene) {
    WW_REQUIRE_DISPLAY();
    struct Case {
        bool overlap;
        size_t ownFrames;  // of five drawn in a scene
    };
    // Yard draws 6 frames and Slow 5. Without overlap the lists hold 5 and 4, as a scene's first
    // frame is kept out; with overlap they hold 4 and 3. The whole run counts 4 + 7 = 11, or 3 + 7
    // = 10 when the last frame is still waiting.
    for (const Case& c : {Case{true, 3}, Case{false, 4}}) {
        Fixture f;
        std::string error;
        ASSERT_TRUE(f.Open(error)) << error;
        f.renderer->options().overlapPresent = c.overlap;
        f.engine.RegisterScene("Yard", [&] { f.BuildScene(); });
        // The wait stands far above any frame a busy machine draws, so only a load's frame reaches it.
        constexpr Uint32 kWaitMs = 600;
        f.engine.RegisterScene("Slow", [&] {
            f.BuildScene();
            // The delay sits inside the loader, so it belongs to the load time of Slow and must
            // not turn up in either scene's frame times.
            SDL_Delay(kWaitMs);
        });
        f.engine.LoadSceneNow("Yard");
        f.Frames(5);
        // The first of the next six frames still belongs to Yard, which is why Yard's expected
        // count is one higher than Slow's.
        f.engine.LoadScene("Slow");  // at the end of the next frame, as a game loads one
        f.Frames(6);
        const FrameTimes& t = f.renderer->frameTimes();
        EXPECT_EQ(t.frame().size(), c.ownFrames + 7) << "overlap " << c.overlap << ": every shown frame in the whole run";
        ASSERT_EQ(t.scenes().size(), 2u);
        for (const FrameTimes::Scene& s : t.scenes()) {
            EXPECT_EQ(s.frame.size(), s.name == "Yard" ? c.ownFrames + 1 : c.ownFrames) << s.name << " overlap " << c.overlap;
            EXPECT_LT(s.FrameSummary().max, float(kWaitMs)) << s.name << " overlap " << c.overlap << ": a load's wait among its frames";
            EXPECT_EQ(s.process.size(), s.frame.size()) << s.name;
            EXPECT_GT(s.ProcessSummary().mean, 0.0f) << s.name;
            ASSERT_EQ(s.loadMs.size(), 1u) << s.name;
        }
        // Scenes are listed in the order they were loaded, so index 1 is Slow, the one whose
        // loader waits.
        EXPECT_GE(t.scenes()[1].loadMs[0], float(kWaitMs)) << "overlap " << c.overlap;
    }
}

TEST(RenderWindow, AnUnusableVideoDriverIsReportedNotFatal) {
    // Ask for X11 on a display that does not exist.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    // Both variables must be in place before OpenGameWindow, because SDL reads them when it starts
    // its video driver.
    setenv("DISPLAY", ":987", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Engine e;
    GameWindow gw;
    std::string error;
    EXPECT_FALSE(OpenGameWindow(e, WindowConfig{}, gw, error));
    EXPECT_NE(error.find("video driver"), std::string::npos) << error;
    // A failed open must leave neither a renderer nor an input service registered in the engine.
    EXPECT_EQ(e.FindService<Renderer>(), nullptr);
    EXPECT_EQ(e.FindService<InputService>(), nullptr);
    // The environment belongs to the whole process, so leaving these values would keep later tests
    // from opening a window.
    if (display.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", display.c_str(), 1);
    if (driver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
}

TEST(RenderWindow, ARenderScaleBelowOneSoftensTheSceneButNotTheInterface) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    GameObject* camObj = nullptr;
    GameObject* box = RedBoxOnBlack(camObj);
    box->transform.SetEulerAngles({0, 0, 20});  // slanted edges fall between pixels
    GameObject* canvasObj = CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    GameObject* picture = UiObject("Picture", canvasObj, {0, 1}, {90, -90}, {101, 101});
    picture->transform.SetLocalEulerAngles({0, 0, 20});
    picture->AddComponent<RawImage>()->texture = Texture::Create(4, 4, Color(0, 1, 0));

    // Pixels between off and full: the scene's red, the interface's green.
    auto partial = [&](int channel) {
        int w = 0, h = 0, n = 0;
        auto px = f.renderer->ReadPixels(w, h);
        // The frame read back keeps the window's full size at any render scale; the scale changes
        // the scene's sharpness, not the picture's size.
        EXPECT_EQ(w, int(f.window->drawableSize().x));
        // Counts values from 41 to 214, which are blended edge pixels; solid colour at 255 and
        // background at 0 fall outside. Red comes from the box alone and green from the interface
        // picture alone, so one channel tells the two apart.
        for (size_t i = 0; i < px.size(); i += 4) n += px[i + size_t(channel)] > 40 && px[i + size_t(channel)] < 215;
        return n;
    };
    struct Case {
        float scale;
        bool sceneSoft;
    };
    // Full scale comes round again at the end to show that sharpness returns after the scene has
    // been drawn at lower scales.
    for (Case c : {Case{1.0f, false}, Case{0.5f, true}, Case{0.2f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.scale);
        f.renderer->options().renderScale = c.scale;
        f.Frames(2);
        const int red = partial(0), green = partial(1);
        if (c.sceneSoft) EXPECT_GT(red, 100);
        else EXPECT_LT(red, 10);
        EXPECT_LT(green, 40);  // the interface stays sharp at every scale (a rotated edge may blend a few)
    }
}

TEST(RenderWindow, TheShaderWarmUpLeavesNothingOnScreen) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    // A still scene with what the warm-up stands in for: sky, sun shadows, a textured lit box, an
    // interface picture. Each frame must look the same whether or not it carries a warm-up draw.
    GameObject* camObj = CreateObject("Camera");
    camObj->transform.SetLocalPosition({0, 3, -6});
    camObj->transform.LookAt({0, 0.5f, 0});
    camObj->AddComponent<Camera>();
    GameObject* sun = CreateObject("Sun");
    sun->transform.SetEulerAngles({50, 30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->shadows = LightShadows::Soft;
    MeshObject("Ground", shapes::Plane(40, 40, 2), Material::Create("Asphalt", Color(0.35f, 0.37f, 0.36f)), {0, 0, 0});
    auto crate = Material::Create("Crate", Color(0.9f, 0.6f, 0.3f));
    crate->mainTexture = Texture::Create(8, 8, Color(0.5f, 1, 1));
    MeshObject("Box", shapes::Box(), crate, {0, 0.5f, 0});
    GameObject* canvasObj = CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    UiObject("Picture", canvasObj, {0, 0}, {60, 60}, {100, 100})->AddComponent<Image>()->sprite = "Button";

    f.Frames(1);
    ASSERT_TRUE(f.renderer->warmingUp());
    std::vector<std::vector<uint8_t>> shown;
    auto frame = [&] {
        f.Frames(1);
        int w = 0, h = 0;
        shown.push_back(f.renderer->ReadPixels(w, h));
    };
    // The limit of 30 keeps a warm-up that never ends from hanging the test; the assertion below
    // then fails instead.
    for (int i = 0; i < 30 && f.renderer->warmingUp(); ++i) frame();
    ASSERT_FALSE(f.renderer->warmingUp());
    // These two frames carry no warm-up draw, and the last of them is the reference for the rest.
    // Asking for at least five pictures means three or more were taken while the warm-up ran.
    frame();
    frame();
    ASSERT_GE(shown.size(), 5u);
    // Compares byte for byte, which works because nothing in this scene moves; particles or
    // animation would break it.
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_TRUE(shown[i] == shown.back()) << "frame " << i + 1 << " differs";
}

TEST(RenderWindow, PicturesDrawnSmallShowTheirMipmapsAverage) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    GameObject* canvasObj = CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    // A checkerboard of single black and white pixels, shrunk about 8 times: a missing or wrong
    // level shows black (an incomplete texture) or the checker's own black and white.
    struct Case {
        int w, h;
    };
    // 64 by 64 halves evenly down to one pixel. 60 by 36 doesn't: its levels go 30x18, 15x9, 7x4,
    // 3x2, 1x1, so the rounding down of odd sizes is covered as well.
    for (Case c : {Case{64, 64}, Case{60, 36}}) {
        SCOPED_TRACE(c.w);
        auto tex = Texture::Create(c.w, c.h, Color(0, 0, 0));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if ((x + y) % 2)
                    for (int k = 0; k < 3; ++k) tex->pixels[(size_t(y) * size_t(c.w) + size_t(x)) * 4 + size_t(k)] = 255;
        GameObject* pic = UiObject("Checker", canvasObj, {0, 1}, {60, -60}, {float(c.w) / 8, float(c.h) / 8});
        pic->AddComponent<RawImage>()->texture = tex;
        f.Frames(2);
        int w = 0, h = 0;
        auto px = f.renderer->ReadPixels(w, h);
        const float ratio = f.window->drawableSize().x / f.window->size().x;
        const int cx = int(60 * Canvas::screenSize().x / 1280 * ratio), cy = int(60 * Canvas::screenSize().y / 720 * ratio);
        const uint8_t* p = &px[(size_t(cy) * size_t(w) + size_t(cx)) * 4];
        // Half the pixels are 0 and half 255, so the average is about 128. The tolerance accepts
        // 104 to 152, far from either pure colour.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 128, 24) << "channel " << k;
        Destroy(pic);
        // Lets the removal take effect before the next case puts its picture in the same place.
        f.Frames(1);
    }
}

TEST(RenderWindow, ShadowsAndLocalLightsReachGroundTilesThatCastNothing) {
    WW_REQUIRE_DISPLAY();
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.Open(error)) << error;
    // Looking straight down on four ground tiles that cast nothing, as a yard's ground does: a
    // pillar's shadow falls on one, a red lamp lights another; the rest no shadow reaches.
    GameObject* camObj = CreateObject("Camera");
    camObj->transform.SetLocalPosition({0, 14, 0});
    camObj->transform.SetEulerAngles({90, 0, 0});
    Camera* cam = camObj->AddComponent<Camera>();
    GameObject* sun = CreateObject("Sun");
    sun->transform.SetEulerAngles({50, 0, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->shadows = LightShadows::Soft;
    auto asphalt = Material::Create("Asphalt", Color(0.5f, 0.5f, 0.5f));
    for (float x : {-4.0f, 4.0f})
        for (float z : {-4.0f, 4.0f})
            MeshObject("Tile", shapes::Plane(8, 8, 1), asphalt, {x, 0, z})->GetComponent<MeshRenderer>()->castShadows = false;
    // Three units tall and centred at 1.5, the pillar stands on the ground. With the sun pitched
    // at 50 degrees its shadow is 3 / tan 50, about 2.5 units long, running from z = -2.5 to about
    // 0 and so staying on the pillar's own tile.
    MeshObject("Pillar", shapes::Box(), Material::Create("Wall"), {-3, 1.5f, -3})->transform.SetLocalScale({1, 3, 1});
    GameObject* lampObj = CreateObject("Lamp");
    lampObj->transform.SetLocalPosition({4, 0.5f, 4});
    auto* pl = lampObj->AddComponent<Light>();
    pl->color = Color(1, 0, 0);
    pl->intensity = 4;
    pl->range = 2;
    f.Frames(3);
    int w = 0, h = 0;
    auto px = f.renderer->ReadPixels(w, h);
    // The aspect ratio comes from the frame that was read back, so that the projection matches the
    // one the picture was drawn with.
    const Mat4 vp = cam->ProjectionMatrix(float(w) / float(h)) * cam->ViewMatrix();
    auto at = [&](Vec3 p) {
        Vec4 c = vp * Vec4(p, 1.0f);
        // Dividing by w gives -1 to 1 across the view, which is then mapped to pixels. Y is
        // flipped because row 0 is the top. In a frame 1280 wide, an x of 0.5 becomes 0.75 * 1280
        // = 960.
        const int x = int((c.x / c.w * 0.5f + 0.5f) * float(w)), y = int((0.5f - c.y / c.w * 0.5f) * float(h));
        const uint8_t* q = &px[(size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))) * 4];
        return Rgb{q[0], q[1], q[2]};
    };
    // shadowed and litNear share a tile and a z, differing just in whether the pillar's shadow
    // covers them. lamp lies right below the red light; plain is on the same tile, but about 2.06
    // units from the light and so just past its range of 2.
    const Rgb shadowed = at({-3, 0, -1.2f}), litNear = at({-0.8f, 0, -1.2f}), litFar = at({-4, 0, 3}), lamp = at({4, 0, 4}),
              plain = at({2, 0, 4});
    EXPECT_LT(shadowed.g + 30, litNear.g) << "the pillar's shadow is missing";
    // A tile no shadow reaches is lit just as the unshaded part of a tile with a shadow.
    EXPECT_NEAR(litFar.g, litNear.g, 6);
    EXPECT_GT(lamp.r, plain.r + 30) << "the lamp does not light its tile";
    // The lamp is pure red, so it must raise red under it while green stays as on the unlit part
    // of the tile.
    EXPECT_NEAR(lamp.g, plain.g, 6);
}
