#include <climits>

#include "content/sounds/sound_bank.h"
#include "engine/core/log.h"
#include "fx_fixture.h"
#include "game/core/constants.h"
#include "game/driving/skidmarks.h"
#include "game/driving/vehicle_damage.h"

using namespace engine;
using namespace game;

// ---- skid marks ----

class SkidTest : public FxTest {
protected:
    SkidTest() {
        obj = content::BuildSkidmarks();
        marks = obj->GetComponent<Skidmarks>();
    }
    MeshPtr mesh() const { return obj->GetComponent<MeshFilter>()->sharedMesh; }
    // One mark of `n` sections along +z; returns the last section's number.
    int Mark(int n, float x = 0.0f) {
        int last = -1;
        for (int i = 0; i < n; ++i) last = marks->AddSkidMark({x, 0, 0.1f * float(i)}, {0, 1, 0}, 0.8f, last);
        return last;
    }
    GameObject* obj;
    Skidmarks* marks;
};

TEST_F(SkidTest, AMarkOfNSectionsDrawsNMinusOneQuadsTheFirstOfZeroLength) {
    for (int n : {1, 2, 7, 1024}) {  // 1024 fills the buffer exactly
        SCOPED_TRACE(n);
        Skidmarks* m = CreateObject("Marks")->AddComponent<Skidmarks>();
        int last = -1;
        for (int i = 0; i < n; ++i) last = m->AddSkidMark({0, 0, 0.1f * float(i)}, {0, 1, 0}, 0.5f, last);
        EXPECT_EQ(m->numMarks, n);
        EXPECT_EQ(last, n - 1);
        EXPECT_EQ(m->QuadCount(), n - 1);
        if (n >= 2) {
            // The anchor takes its follower's edges: the first quad has no length.
            EXPECT_EQ(m->skidmarks[0].posl, m->skidmarks[1].posl);
            EXPECT_EQ(m->skidmarks[0].posr, m->skidmarks[1].posr);
            EXPECT_NEAR(glm::length(m->skidmarks[1].posl - m->skidmarks[1].posr), m->markWidth, 1e-5f);
            EXPECT_NEAR(m->skidmarks[1].pos.y, m->groundOffset, 1e-6f);
        }
    }
    // The mesh follows at the end of the frame: 4 vertices and 2 triangles per quad.
    Mark(7);
    eng.Frame();
    EXPECT_EQ(mesh()->vertexCount(), 6 * 4);
    EXPECT_EQ(mesh()->triangles().size(), size_t(6 * 6));
    EXPECT_EQ(mesh()->colors()[0].a, 0.8f);
    EXPECT_TRUE(mesh()->Valid());
}

TEST_F(SkidTest, RingBufferReusesSlotsAndDropsQuadsWhosePredecessorIsGone) {
    Mark(10);           // sections 0..9
    int last = Mark(1020, 5.0f);  // sections 10..1029: 1024..1029 overwrite slots 0..5
    EXPECT_EQ(last, 1029);
    EXPECT_EQ(marks->numMarks, 1030);
    EXPECT_EQ(marks->skidmarks[0].lastIndex, 1023);  // slot 0 now holds section 1024
    EXPECT_FLOAT_EQ(marks->skidmarks[0].pos.x, 5.0f);
    // First mark: 6 lost its predecessor, 7..9 remain; second: 11..1029.
    EXPECT_EQ(marks->QuadCount(), 3 + 1019);
    eng.Frame();
    EXPECT_EQ(mesh()->vertexCount(), 4 * 1022);
    EXPECT_LE(mesh()->vertexCount(), 4 * marks->maxMarks);

    // One long mark one past the buffer: its second section lost its anchor, the rest remain.
    Skidmarks* m = CreateObject("Marks")->AddComponent<Skidmarks>();
    int prev = -1;
    for (int i = 0; i < 1025; ++i) prev = m->AddSkidMark({0, 0, 0.1f * float(i)}, {0, 1, 0}, 0.5f, prev);
    EXPECT_EQ(m->skidmarks[0].lastIndex, 1023);
    EXPECT_EQ(m->QuadCount(), 1023);
}

TEST_F(SkidTest, APredecessorNotInTheBufferStartsANewMark) {
    Mark(3);  // sections 0..2
    for (int bad : {-2, -1024, INT_MIN, 5000, INT_MAX, 0 /* the next section's own number */}) {
        SCOPED_TRACE(bad);
        const int n = marks->AddSkidMark({1, 0, 0}, {0, 1, 0}, 0.5f, bad ? bad : marks->numMarks);
        EXPECT_EQ(marks->skidmarks[size_t(n)].lastIndex, -1);
    }
    EXPECT_EQ(marks->QuadCount(), 2);
    eng.Frame();
    EXPECT_EQ(mesh()->vertexCount(), 2 * 4);
    // The section a new one overwrites cannot be its predecessor either.
    Skidmarks* one = CreateObject("One")->AddComponent<Skidmarks>();
    one->skidmarks.assign(1, Skidmarks::markSection{});
    EXPECT_EQ(one->AddSkidMark({0, 0, 0}, {0, 1, 0}, 0.5f, -1), 0);
    EXPECT_EQ(one->AddSkidMark({0, 0, 1}, {0, 1, 0}, 0.5f, 0), 1);
    EXPECT_EQ(one->skidmarks[0].lastIndex, -1);
    EXPECT_EQ(one->QuadCount(), 0);
}

TEST_F(SkidTest, IntensityIsCappedAndNegativeAddsNothing) {
    EXPECT_EQ(marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 3.0f * 0.5f, -1), 0);
    EXPECT_EQ(marks->skidmarks[0].intensity, 1.0f);
    EXPECT_EQ(marks->AddSkidMark({0, 0, 1}, {0, 1, 0}, -0.1f, 0), -1);
    EXPECT_EQ(marks->numMarks, 1);
}

TEST_F(SkidTest, MeshIsRebuiltOnlyInFramesThatAddedAndAtMostOnce) {
    eng.Frame();
    Mark(2);
    uint64_t v0 = mesh()->version();
    eng.Frame();
    const uint64_t oneRebuild = mesh()->version() - v0;
    ASSERT_GT(oneRebuild, 0u);
    v0 = mesh()->version();
    eng.Frame();
    EXPECT_EQ(mesh()->version(), v0);  // nothing added: untouched
    Mark(50);
    v0 = mesh()->version();
    eng.Frame();
    EXPECT_EQ(mesh()->version() - v0, oneRebuild);
}

TEST_F(SkidTest, EveryWheelPresentOnTheFirstFrameGetsMarksAndASlidingCarLaysThem) {
    Constants::SetVehicleControl("buttons");
    Ground();
    DriveRig(4);
    eng.Frame();
    int equipped = 0;
    for (WheelCollider* w : FindObjectsOfType<WheelCollider>()) equipped += w->GetComponent<WheelSkidmarks>() ? 1 : 0;
    EXPECT_EQ(equipped, 4);
    content::BuildCar(0, 0, content::CarOptions{.position = {20, 0, 0}, .tag = "Untagged"});
    Frames(2);
    equipped = 0;
    for (WheelCollider* w : FindObjectsOfType<WheelCollider>()) equipped += w->GetComponent<WheelSkidmarks>() ? 1 : 0;
    EXPECT_EQ(equipped, 4);  // a car that arrives later gets none

    // Throttle, then a handbrake turn: the rear tyres slide and mark.
    input->SetKey(Key::W, true);
    Seconds(3);
    input->SetKey(Key::Space, true);
    input->SetKey(Key::A, true);
    Seconds(1);
    EXPECT_GT(marks->numMarks, 10);
    EXPECT_GT(marks->QuadCount(), 5);
}

TEST_F(FxTest, WheelWithoutSkidmarksObjectSaysSoOnce) {
    log::Capture cap;
    Ground();
    GameObject* car = content::BuildCar(0, 0).root;
    car->GetComponentsInChildren<WheelCollider>()[0]->gameObject().AddComponent<WheelSkidmarks>();
    Frames(3);
    EXPECT_EQ(cap.Count("No skidmarks object found. Skidmarks will not be drawn"), 1);
}

// ---- dents ----

class DentTest : public FxTest {
protected:
    DentTest() {
        car = CreateObject("Car");
        car->transform.SetLocalPosition({0, 1, 0});
        panel = CreateObject("Panel", car);
        auto* mf = panel->AddComponent<MeshFilter>();
        mf->sharedMesh = shared;
        // A row of vertices along x at the car's front (z = 2, car frame).
        std::vector<Vec3> v;
        for (float x : {0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 1.0f}) v.push_back({x, 0, 2});
        shared->SetVertices(v);
        other = CreateObject("OtherCar");
        other->AddComponent<MeshFilter>()->sharedMesh = shared;  // the same model on another car
        clip = AudioClip::Create("crash", std::vector<float>(22050, 0.0f), 44100);  // 0.5 s
        auto* src = CreateObject("Crash", car)->AddComponent<AudioSource>();
        src->playOnAwake = false;
        src->clip = clip;
        damage = car->AddComponent<VehicleDamage>();
        damage->crashSound.Reset(src);
        eng.Frame();  // start: every filter of the car is listed
    }
    MeshFilter* filter() const { return panel->GetComponent<MeshFilter>(); }
    const std::vector<Vec3>& verts() const { return filter()->sharedMesh->vertices(); }
    Collision Hit(Vec3 point, Vec3 normal, Vec3 relVel) {
        Collision c;
        c.relativeVelocity = relVel;
        c.contacts.push_back(ContactPoint{point, normal});
        return c;
    }
    MeshPtr shared = Mesh::Create("SharedPanel");
    GameObject *car, *panel, *other;
    AudioClipPtr clip;
    VehicleDamage* damage;
};

TEST_F(DentTest, FalloffIsLinearInSquaredDistanceAndOnlyTheCarsOwnMeshMoves) {
    const Vec3 contact(0, 1, 2);  // world: on the first vertex
    damage->OnMeshForce(contact, 1.0f);
    ASSERT_TRUE(filter()->hasOwnMesh());
    EXPECT_NE(filter()->sharedMesh, shared);
    EXPECT_EQ(shared->vertices()[2], Vec3(0.25f, 0, 2));  // the other car is untouched
    const float r2 = damage->demolutionRange * damage->demolutionRange;
    const float xs[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(xs[i]);
        const float d2 = xs[i] * xs[i];
        const float expected = (d2 < r2 && xs[i] > 0) ? damage->maxMoveDelta * (1 - d2 / r2) : 0.0f;
        // Pushed straight away from the contact (along +x here).
        EXPECT_NEAR(verts()[size_t(i)].x - xs[i], expected, 1e-5f);
        EXPECT_NEAR(verts()[size_t(i)].z, 2.0f, 1e-5f);
    }
    // No force moves nothing.
    const auto before = verts();
    damage->OnMeshForce(contact + Vec3(0.1f, 0, 0), 0.0f);
    EXPECT_EQ(verts(), before);
}

TEST_F(DentTest, TowardsTheCentreWithTheManipulatorAtOne) {
    damage->impactDirManipulator = 1.0f;
    damage->OnMeshForce(Vec4(0.05f, 1, 2.2f, 0.5f));
    // The vertex at x = 0.1 moves horizontally towards the car's centre, not away from the hit.
    const float move = 0.5f * (1 - (0.05f * 0.05f + 0.2f * 0.2f) / 0.25f);
    const Vec3 expected = Vec3(0.1f, 0, 2) + glm::normalize(Vec3(-0.1f, 0, -2)) * move;
    EXPECT_NEAR(glm::length(verts()[1] - expected), 0.0f, 1e-4f);
}

TEST_F(DentTest, CrashSoundGatesFurtherImpacts) {
    const Vec3 normal(0, 0, -1);  // from the wall towards the car
    damage->OnCollisionEnter(Hit({0.1f, 1, 2}, normal, {0, 0, -20}));
    AudioSource* sound = damage->crashSound.get();
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_NEAR(damage->colStrength, 20.0f * 2.0f / std::sqrt(4.01f), 1e-3f);
    EXPECT_NEAR(sound->volume, damage->colStrength / 200.0f, 1e-6f);
    const auto afterFirst = verts();
    EXPECT_NE(afterFirst[0], Vec3(0, 0, 2));

    damage->OnCollisionEnter(Hit({0.1f, 1, 2}, normal, {0, 0, -20}));  // still ringing
    EXPECT_EQ(verts(), afterFirst);
    EXPECT_EQ(audio->Count("crash", AudioEvent::Kind::Play), 1);

    Seconds(0.6f);  // the clip has ended
    EXPECT_FALSE(sound->isPlaying());
    damage->OnCollisionEnter(Hit({0.1f, 1, 2}, normal, {0, 0, -20}));
    EXPECT_NE(verts(), afterFirst);
    EXPECT_EQ(audio->Count("crash", AudioEvent::Kind::Play), 2);
}

TEST_F(DentTest, ContactsNearTheOriginOrMissingChangeNothing) {
    const auto before = verts();
    damage->OnCollisionEnter(Hit({0.2f, 1.3f, 0.5f}, {0, 0, -1}, {0, 0, -30}));  // within 1 of the origin
    Collision empty;
    empty.relativeVelocity = {0, 0, -30};
    damage->OnCollisionEnter(empty);
    EXPECT_EQ(verts(), before);
    EXPECT_FALSE(damage->crashSound->isPlaying());
}

TEST_F(FxTest, HittingAWallDentsTheBodyAndSoundsTheCrash) {
    Ground();
    GameObject* wall = CreateObject("Wall");
    wall->transform.SetLocalPosition({0, 1, 14});
    wall->AddComponent<BoxCollider>()->size = {12, 2, 1};
    Rig r = DriveRig(1);
    MeshFilter* body = r.car.body->GetComponent<MeshFilter>();
    const MeshPtr model = body->sharedMesh;
    const auto pristine = model->vertices();
    input->SetKey(Key::W, true);
    Seconds(4);
    EXPECT_GE(audio->Count(content::sounds::kCarCrash, AudioEvent::Kind::Play), 1);
    ASSERT_TRUE(body->hasOwnMesh());
    EXPECT_EQ(model->vertices(), pristine);  // the shared model stays as built
    float most = 0;
    for (size_t i = 0; i < pristine.size(); ++i) most = std::max(most, glm::length(body->sharedMesh->vertices()[i] - pristine[i]));
    EXPECT_GT(most, 0.05f);
}
