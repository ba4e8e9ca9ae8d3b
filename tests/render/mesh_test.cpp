// Meshes, shapes, mesh and material instances, and pictures; no window needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"

using namespace engine;

namespace {

struct NamedShape {
    const char* name;
    MeshPtr mesh;
    bool convex;  // closed and convex: every face must look away from the centre
};

std::vector<NamedShape> AllShapes() {
    return {{"Box", shapes::Box({2, 1, 3}), true},
            {"Cylinder", shapes::Cylinder(0.5f, 2.0f, 16), true},
            {"Sphere", shapes::Sphere(1.0f, 16, 10), true},
            {"TorusRing", shapes::TorusRing(), false},
            {"Star", shapes::Star(), false},
            {"Arrow", shapes::Arrow(), false},
            {"Plane", shapes::Plane(4, 4, 3), false},
            {"CarBody", shapes::CarBody(), false}};
}

}  // namespace

TEST(Shapes, EveryTriangleFacesAlongItsNormalsAndClosedOnesFaceOutwards) {
    for (const auto& [name, mesh, convex] : AllShapes()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(mesh->Valid());
        ASSERT_GT(mesh->vertexCount(), 0);
        const auto& v = mesh->vertices();
        const auto& n = mesh->normals();
        ASSERT_EQ(n.size(), v.size());
        for (const Vec3& nn : n) EXPECT_NEAR(glm::length(nn), 1.0f, 1e-4f);
        const Vec3 centre = mesh->bounds().center;
        int faces = 0;
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            const auto& t = mesh->GetTriangles(s);
            for (size_t i = 0; i + 2 < t.size(); i += 3) {
                Vec3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], c = v[size_t(t[i + 2])];
                Vec3 face = glm::cross(b - a, c - a);
                if (glm::length(face) < 1e-7f) continue;  // sphere poles
                ++faces;
                Vec3 want = n[size_t(t[i])] + n[size_t(t[i + 1])] + n[size_t(t[i + 2])];
                ASSERT_GT(glm::dot(face, want), 0) << "triangle " << i / 3 << " of submesh " << s;
                if (convex) {
                    ASSERT_GT(glm::dot(face, (a + b + c) / 3.0f - centre), 0) << "triangle " << i / 3;
                }
            }
        }
        EXPECT_GT(faces, 4);
        Bounds loose = mesh->bounds();
        loose.extents += Vec3(1e-4f);
        for (const Vec3& p : v) EXPECT_TRUE(loose.Contains(p));
    }
}

TEST(Shapes, SizesAndOrientationMatchTheirDescription) {
    EXPECT_NEAR(shapes::Box({2, 1, 3})->bounds().size().z, 3.0f, 1e-5f);
    Bounds car = shapes::CarBody(4.2f, 1.8f, 1.45f)->bounds();
    EXPECT_NEAR(car.size().z, 4.32f, 0.05f);  // bumpers stand a little proud of the body
    EXPECT_LT(car.size().x, 2.0f);
    EXPECT_NEAR(car.max().y, 1.45f, 0.05f);
    EXPECT_EQ(shapes::CarBody()->subMeshCount(), 3);
    // The arrow points along +Z: its tip is the only vertex at the far end, on the axis.
    auto arrow = shapes::Arrow(1.0f, 0.6f);
    EXPECT_NEAR(arrow->bounds().max().z, 0.5f, 1e-5f);
    for (const Vec3& p : arrow->vertices())
        if (p.z > 0.49f) {
            EXPECT_NEAR(p.x, 0.0f, 1e-5f);
        }
    // The ring stands in the XY plane, so one drives through it along Z.
    Bounds ring = shapes::TorusRing(1.0f, 0.1f)->bounds();
    EXPECT_NEAR(ring.size().z, 0.2f, 1e-4f);
    EXPECT_NEAR(ring.size().y, 2.2f, 1e-3f);
}

TEST(Mesh, EditsBumpTheVersionAndBoundsFollowTheVertices) {
    auto m = shapes::Box();
    uint64_t v0 = m->version();
    auto verts = m->vertices();
    for (Vec3& p : verts) p.x *= 4;
    m->SetVertices(verts);
    EXPECT_GT(m->version(), v0);
    EXPECT_NEAR(m->bounds().size().x, 4.0f, 1e-5f);
    uint64_t v1 = m->version();
    m->EditVertices()[0].y = 10;
    EXPECT_GT(m->version(), v1);
    EXPECT_NEAR(m->bounds().max().y, 10.0f, 1e-5f);

    // Normals recomputed from the faces agree with the flat ones the builder made.
    auto box = shapes::Box();
    auto recomputed = Mesh(*box);
    recomputed.RecalculateNormals();
    for (size_t i = 0; i < box->normals().size(); ++i)
        EXPECT_NEAR(glm::dot(recomputed.normals()[i], box->normals()[i]), 1.0f, 1e-4f);

    // Clear and a copy keep their own identity.
    auto copy = m->Clone();
    EXPECT_NE(copy->id(), m->id());
    m->Clear();
    EXPECT_EQ(m->vertexCount(), 0);
    EXPECT_GT(copy->vertexCount(), 0);
}

TEST(Mesh, BadIndicesMakeItInvalidAndAppendShiftsThem) {
    Mesh bad;
    bad.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    bad.SetTriangles({0, 1, 3});
    EXPECT_FALSE(bad.Valid());
    bad.SetTriangles({0, 1});  // not a whole triangle
    EXPECT_FALSE(bad.Valid());
    bad.SetTriangles({0, 2, 1});
    EXPECT_TRUE(bad.Valid());

    Mesh both;
    both.Append(*shapes::Box());
    both.Append(*shapes::Box(), glm::translate(Mat4(1.0f), Vec3(10, 0, 0)));
    EXPECT_TRUE(both.Valid());
    EXPECT_EQ(both.vertexCount(), 48);
    EXPECT_EQ(both.triangles().size(), 72u);
    EXPECT_NEAR(both.bounds().max().x, 10.5f, 1e-5f);
    EXPECT_EQ(both.colors().size(), 48u);
}

// A later mesh is built once, by whatever first reaches it, and then reads as one built at once
// that went through the same first use;
// a write made before anything read it lands on the built arrays, not under them.
TEST(Mesh, LaterMeshIsBuiltOnFirstUseAndMatchesOneBuiltAtOnce) {
    const auto build = [](Mesh& m) {
        m.SetSubMeshCount(2);
        m.Append(*shapes::Box({1, 2, 3}), Mat4(1.0f), 0);
        m.Append(*shapes::Cylinder(0.5f, 1.0f, 8), glm::translate(Mat4(1.0f), Vec3(3, 0, 0)), 1);
    };
    Mesh now("Now");
    build(now);
    const std::vector<std::pair<const char*, std::function<void(Mesh&)>>> firstUses = {
        {"vertices", [](Mesh& m) { (void)m.vertices(); }},
        {"version", [](Mesh& m) { (void)m.version(); }},
        {"bounds", [](Mesh& m) { (void)m.bounds(); }},
        {"submeshes", [](Mesh& m) { (void)m.subMeshCount(); }},
        {"valid", [](Mesh& m) { (void)m.Valid(); }},
        {"copied", [](Mesh& m) { (void)m.Clone(); }},
        {"appended elsewhere", [](Mesh& m) { Mesh other; other.Append(m); }},
        {"edited", [](Mesh& m) { (void)m.EditVertices(); }},
        {"normals recalculated", [](Mesh& m) { m.RecalculateNormals(); }},
    };
    for (const auto& [use, first] : firstUses) {
        SCOPED_TRACE(use);
        int builds = 0;
        auto later = Mesh::Later("Later", [&](Mesh& m) { ++builds, build(m); });
        EXPECT_EQ(builds, 0);
        first(*later);
        EXPECT_EQ(builds, 1);
        Mesh expected(now);
        first(expected);
        auto copy = later->Clone();
        for (const Mesh* m : {later.get(), copy.get()}) {
            EXPECT_EQ(m->vertices(), expected.vertices());
            EXPECT_EQ(m->normals(), expected.normals());
            EXPECT_EQ(m->colors(), expected.colors());
            EXPECT_EQ(m->uv(), expected.uv());
            ASSERT_EQ(m->subMeshCount(), 2);
            EXPECT_EQ(m->GetTriangles(1), expected.GetTriangles(1));
            EXPECT_EQ(m->bounds().max(), expected.bounds().max());
        }
        EXPECT_EQ(builds, 1);
    }

    auto painted = Mesh::Later("Painted", build);
    painted->SetAllColors(Color(1, 0, 0, 1));
    ASSERT_EQ(painted->colors().size(), now.vertices().size());
    EXPECT_EQ(painted->colors()[0].g, 0.0f);
}

TEST(MeshFilter, EditsGoToThisObjectsOwnCopyNeverTheSharedMesh) {
    Engine e;
    auto model = shapes::Box();
    GameObject* a = CreateObject("CarA");
    GameObject* b = CreateObject("CarB");
    auto* fa = a->AddComponent<MeshFilter>();
    auto* fb = b->AddComponent<MeshFilter>();
    fa->sharedMesh = fb->sharedMesh = model;

    MeshPtr own = fa->mesh();
    EXPECT_NE(own, model);
    EXPECT_EQ(fa->mesh(), own);  // copied once
    EXPECT_EQ(fa->sharedMesh, own);
    own->EditVertices()[0] = {9, 9, 9};
    EXPECT_NE(model->vertices()[0], Vec3(9, 9, 9));
    EXPECT_EQ(fb->sharedMesh, model);

    // A copy of the dented car starts from the dents but dents on its own.
    GameObject* c = Instantiate(*a);
    auto* fc = c->GetComponent<MeshFilter>();
    EXPECT_EQ(fc->sharedMesh, own);
    MeshPtr cOwn = fc->mesh();
    EXPECT_NE(cOwn, own);
    EXPECT_EQ(cOwn->vertices()[0], Vec3(9, 9, 9));

    // A mesh handed over with SetMesh is already the object's own; a new shared one is copied again.
    auto given = Mesh::Create("given");
    fb->SetMesh(given);
    EXPECT_EQ(fb->mesh(), given);
    fb->sharedMesh = model;
    EXPECT_NE(fb->mesh(), model);
}

TEST(MeshRenderer, SharedMaterialReachesEverySharerAndMaterialIsPrivate) {
    Engine e;
    auto paint = Material::Create("Paint", Color::White());
    GameObject* a = CreateObject("a");
    GameObject* b = CreateObject("b");
    auto* ra = a->AddComponent<MeshRenderer>();
    auto* rb = b->AddComponent<MeshRenderer>();
    ra->SetSharedMaterial(paint);
    rb->SetSharedMaterial(paint);

    ra->sharedMaterial()->color = Color::Red();  // the level's body colour: every sharer takes it
    EXPECT_EQ(rb->sharedMaterial()->color, Color::Red());

    MaterialPtr own = rb->material();  // the garage's per-car colour
    own->color = Color::Green();
    EXPECT_EQ(paint->color, Color::Red());
    EXPECT_EQ(rb->material(), own);
    EXPECT_EQ(rb->sharedMaterial(), own);

    rb->SetSharedMaterial(paint);  // a new shared material is copied again on the next request
    EXPECT_NE(rb->material(), paint);

    rb->SetMaterials({paint, paint});
    auto mats = ra->materials();  // one slot, copied
    ASSERT_EQ(mats.size(), 1u);
    EXPECT_NE(mats[0], paint);
    auto both = rb->materials();  // SetMaterials made them this renderer's own
    EXPECT_EQ(both[0], paint);

    // Renderers without materials get a fresh one rather than a null.
    GameObject* c = CreateObject("c");
    EXPECT_NE(c->AddComponent<MeshRenderer>()->material(), nullptr);
}

TEST(Texture, LoadsWritesAndRejectsBadPictures) {
    log::Capture cap;
    EXPECT_EQ(LoadTexture("/nonexistent/picture.png"), nullptr);
    EXPECT_TRUE(cap.Contains("/nonexistent/picture.png"));
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(DecodeTexture(junk, sizeof(junk), "icon download"), nullptr);
    EXPECT_TRUE(cap.Contains("icon download"));
    EXPECT_EQ(DecodeTexture(nullptr, 0), nullptr);
    EXPECT_EQ(TextureFromPixels(2, 2, std::vector<uint8_t>(15)), nullptr);

    std::vector<uint8_t> px{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    auto path = (std::filesystem::temp_directory_path() / "ww_render_texture_test.png").string();
    ASSERT_TRUE(WritePng(path, 2, 2, px));
    auto back = LoadTexture(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->pixels, px);  // top row first both ways
    std::filesystem::remove(path);
    EXPECT_FALSE(WritePng("/nonexistent/dir/x.png", 2, 2, px));
}
