/*
 * Steps an engine through frames by hand and checks callback order, deferred destruction, waits,
 * copies of templates, scene changes, world transforms and kept lookups. Small components make the
 * callbacks visible: some add to the shared g_calls list, which a test clears before it looks,
 * others count, wait or throw. The free functions such as CreateObject name no engine, so each
 * test makes its Engine first. Frames advance a fixed step of about 1/60 s, which the frame counts
 * rely on. The transform and tag tests work out the answer afresh after each edit and compare it
 * with the engine's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {
std::vector<std::string> g_calls;

// Writes each callback to g_calls as id.Name. The id is set after AddComponent returns, so a call
// made inside AddComponent would be recorded without it.
struct Recorder : Component {
    WW_COMPONENT(Recorder)
    std::string id;
    void Awake() override { g_calls.push_back(id + ".Awake"); }
    void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
    void Start() override { g_calls.push_back(id + ".Start"); }
    void Update() override { g_calls.push_back(id + ".Update"); }
    void OnDisable() override { g_calls.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(id + ".OnDestroy"); }
};

// A lower execution order goes first, so this one runs ahead of a plain Recorder even when it was
// created later.
struct Early : Recorder {
    WW_COMPONENT(Early)
    int ExecutionOrder() const override { return -100; }
};

// Fails on every update, to show that the frame and the other components carry on.
struct Thrower : Component {
    WW_COMPONENT(Thrower)
    void Update() override { throw std::runtime_error("boom"); }
};

// Counts frames in updates and calls by name in named. Ping can be reached by Invoke and
// SendMessage because WW_METHODS lists it; a name not listed there is only logged.
struct Counter : Component {
    WW_COMPONENT(Counter)
    int updates = 0, named = 0;
    void Update() override { ++updates; }
    void Ping() { ++named; }
    WW_METHODS(WW_METHOD(Counter, Ping))
};

// Runs a scaled and a real one-second wait side by side. Both ends are noted on the real clock so
// that they can be compared, and -1 means the wait has not ended.
struct Waiter : Component {
    WW_COMPONENT(Waiter)
    double scaledAt = -1, realAt = -1;
    bool started = false;
    Routine Scaled() {
        co_await WaitSeconds(1.0);
        scaledAt = Time::realtimeSinceStartup();
    }
    Routine Real() {
        co_await WaitRealSeconds(1.0);
        realAt = Time::realtimeSinceStartup();
    }
    void Start() override {
        StartCoroutine(Scaled());
        StartCoroutine(Real());
    }
};

// The place of the first such call, or -1 if there was none; later repeats do not change the
// answer.
int Index(const std::string& s) {
    auto it = std::find(g_calls.begin(), g_calls.end(), s);
    return it == g_calls.end() ? -1 : int(it - g_calls.begin());
}
}  // namespace

TEST(Lifecycle, AwakeOfWholeSceneBeforeAnyStartAndOrderPerType) {
    g_calls.clear();
    Engine e;
    e.RegisterScene("S", [] {
        auto* a = CreateObject("a");
        a->AddComponent<Recorder>()->id = "a";
        auto* b = CreateObject("b");
        b->AddComponent<Early>()->id = "b";
        auto* hidden = CreateObject("hidden");
        hidden->SetActive(false);
        hidden->AddComponent<Recorder>()->id = "h";
    });
    // Builds the scene at once; the frame after it brings the first Start and Update.
    e.LoadSceneNow("S");
    e.Frame();
    EXPECT_LT(Index("b.Awake"), Index("a.Awake"));  // execution order applies to wake-up too
    // Although b goes before a, its Start must still wait until a is enabled: the whole scene
    // wakes before anything starts.
    EXPECT_LT(Index("a.OnEnable"), Index("b.Start"));
    EXPECT_LT(Index("b.Start"), Index("a.Start"));
    EXPECT_LT(Index("a.Start"), Index("a.Update"));
    EXPECT_EQ(Index("h.Awake"), -1);  // inactive objects do not wake

    // Despite its name, this is object a, which is awake and running; the scene's own hidden
    // object is not touched.
    GameObject* hidden = e.Find("a");
    ASSERT_NE(hidden, nullptr);
    hidden->SetActive(false);
    EXPECT_NE(Index("a.OnDisable"), -1);
    // Cleared so that the search below sees only the next frame, not the updates a made earlier.
    g_calls.clear();
    e.Frame();
    EXPECT_EQ(Index("a.Update"), -1);
}

TEST(Lifecycle, ActivationWakesLateAndDestroyIsDeferred) {
    g_calls.clear();
    Engine e;
    GameObject* obj = CreateObject("late");
    // Switched off before the component is added, so adding it calls nothing.
    obj->SetActive(false);
    obj->AddComponent<Recorder>()->id = "late";
    EXPECT_TRUE(g_calls.empty());
    obj->SetActive(true);
    // Both calls come inside SetActive itself, in this order, with no frame in between.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    e.Frame();
    // The weak reference can be asked after the object is gone; the plain pointer must not be used
    // once the frame has ended.
    Ref<GameObject> ref(obj);
    Destroy(obj);
    EXPECT_TRUE(ref);  // still there until the frame ends
    e.Frame();
    EXPECT_FALSE(ref);
    EXPECT_NE(Index("late.OnDestroy"), -1);
}

// A waiting component starts the frame after it becomes ready, however that happens, even when
// only things that started long ago were shown and hidden meanwhile; nothing starts twice.
TEST(Lifecycle, WaitingComponentStartsOnceTheFrameAfterItBecomesReady) {
    struct Case {
        const char* what;
        std::function<void(GameObject& waiting, bool ready)> set;
    };
    // Three ways to hold a component back and release it: through its own object, through the
    // parent, or through its enabled flag while the object stays active.
    const Case cases[] = {
        {"its object is shown", [](GameObject& w, bool ready) { w.SetActive(ready); }},
        {"its parent is shown", [](GameObject& w, bool ready) { w.transform.parent()->gameObject().SetActive(ready); }},
        {"it is enabled beside a started sibling",
         [](GameObject& w, bool ready) { w.GetComponent<Recorder>()->SetEnabled(ready); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        Engine e;
        GameObject* parent = CreateObject("parent");
        GameObject* waiting = CreateObject("waiting", parent);
        // This sibling starts in the first frame, so in the third case the object already has a
        // started component when the waiting one is enabled.
        waiting->AddComponent<Counter>();
        GameObject* busy = CreateObject("busy");
        busy->AddComponent<Recorder>()->id = "busy";
        e.Frame();  // the sibling and `busy` have started
        waiting->AddComponent<Recorder>()->id = "w";
        // Held back before any frame has run, so the new component has had no chance to start.
        c.set(*waiting, false);
        // busy is hidden at i = 0 and 2 and shown at 1 and 3. It started long ago, so showing it
        // must neither start it again nor set off the waiting component.
        for (int i = 0; i < 4; ++i) {
            busy->SetActive(i % 2 == 1);
            e.Frame();
        }
        EXPECT_EQ(Index("w.Start"), -1);
        c.set(*waiting, true);
        e.Frame();
        EXPECT_NE(Index("w.Start"), -1);
        // One more frame, in which a second Start would show up in the counts.
        e.Frame();
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "w.Start"), 1);
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "busy.Start"), 1);
    }
}

TEST(Lifecycle, WeakRefsReadEmptyAfterDestroyIncludingChildrenAndComponents) {
    Engine e;
    GameObject* parent = CreateObject("p");
    GameObject* child = CreateObject("c", parent);
    Ref<Counter> counter(child->AddComponent<Counter>());
    Ref<GameObject> childRef(child);
    e.Frame();
    EXPECT_EQ(counter->updates, 1);
    // Half a second is about 30 frames: after 20 the child is still there, after 40 it is gone
    // together with its component, though only the parent was named.
    Destroy(parent, 0.5f);
    for (int i = 0; i < 20; ++i) e.Frame();
    EXPECT_TRUE(childRef);
    for (int i = 0; i < 20; ++i) e.Frame();
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(counter);
}

TEST(Lifecycle, ScaledWaitStopsAtTimeScaleZeroRealWaitDoesNot) {
    Engine e;
    auto* w = CreateObject("w")->AddComponent<Waiter>();
    // Set before the first frame, so the scaled wait begins with its time already standing still.
    e.SetTimeScale(0);
    // About 2 s of real time. The real wait ends near 1 s, while the scaled one has not moved and
    // still reads -1.
    for (int i = 0; i < 120; ++i) e.Frame();
    EXPECT_GT(w->realAt, 0.99);
    EXPECT_LT(w->realAt, 1.1);
    EXPECT_LT(w->scaledAt, 0);
    e.SetTimeScale(1);
    // About 1.17 s more, enough for the scaled second to pass. It ends near 2 + 1 = 3 s on the
    // real clock, hence the bound of 2.9.
    for (int i = 0; i < 70; ++i) e.Frame();
    EXPECT_GT(w->scaledAt, 2.9);
}

TEST(Lifecycle, InvokeByNameRunsInScaledTimeAndThrowingCallbackIsContained) {
    Engine e;
    log::Capture cap;
    auto* c = CreateObject("c")->AddComponent<Counter>();
    CreateObject("t")->AddComponent<Thrower>();
    c->Invoke("Ping", 0.5f);
    // Accepted now and reported when the call falls due, as a log line that leaves the other
    // pending call alone.
    c->Invoke("Missing", 0.1f);
    EXPECT_TRUE(c->IsInvoking("Ping"));
    // 29 frames make about 0.483 s, just short of the 0.5 s asked for. The two frames after it
    // leave room for rounding at the boundary and bring the updates to 31.
    for (int i = 0; i < 29; ++i) e.Frame();
    EXPECT_EQ(c->named, 0);
    e.Frame();
    e.Frame();
    EXPECT_EQ(c->named, 1);
    EXPECT_EQ(c->updates, 31);  // frames went on despite the throwing component
    EXPECT_TRUE(cap.Contains("Thrower.Update failed: boom"));
    EXPECT_TRUE(cap.Contains("no operation named Missing"));
    // Runs at once, with no frame needed, and takes the count from 1 to 2.
    c->gameObject().SendMessage("Ping");
    EXPECT_EQ(c->named, 2);
}

TEST(Lifecycle, InstantiateCopiesTreeFieldsAndRemapsActivity) {
    Engine e;
    GameObject* tpl = e.CreateTemplate("Ring");
    tpl->tag = "GreenPointer";
    auto* cnt = tpl->AddComponent<Counter>();
    // A value other than the default, so a copied field can be told from a newly made one.
    cnt->named = 7;
    e.CreateObject("Inner", tpl)->transform.SetLocalPosition({1, 2, 3});
    e.Frame();
    EXPECT_EQ(cnt->updates, 0);                 // templates are never updated
    EXPECT_EQ(FindWithTag("GreenPointer"), nullptr);  // nor found
    GameObject* parent = CreateObject("Parent");
    parent->transform.SetLocalPosition({10, 0, 0});
    GameObject* copy = Instantiate(*tpl, parent);
    // The tag came along with the copy, and the copy counts as a live object although its template
    // does not.
    EXPECT_EQ(FindWithTag("GreenPointer"), copy);
    EXPECT_EQ(copy->GetComponent<Counter>()->named, 7);
    ASSERT_NE(copy->transform.Find("Inner"), nullptr);
    // The parent's 10, the copied root's 0 and the inner object's own 1 make 11.
    EXPECT_FLOAT_EQ(copy->transform.Find("Inner")->position().x, 11.0f);
    e.Frame();
    EXPECT_EQ(copy->GetComponent<Counter>()->updates, 1);
}

TEST(Scenes, LoadAtFrameEndKeepsPersistentObjects) {
    Engine e;
    int builds = 0;
    e.RegisterScene("A", [&] { ++builds; CreateObject("inA"); });
    e.RegisterScene("B", [&] { CreateObject("inB"); });
    e.LoadSceneNow("A");
    GameObject* keep = CreateObject("keeper");
    MarkPersistent(keep);
    // Only asks for the change: inA can still be found until the frame ends, and then everything
    // not marked persistent goes.
    SceneManager::LoadScene("B");
    EXPECT_NE(e.Find("inA"), nullptr);
    e.Frame();
    EXPECT_EQ(e.Find("inA"), nullptr);
    EXPECT_NE(e.Find("inB"), nullptr);
    EXPECT_NE(e.Find("keeper"), nullptr);
    // Loads the active scene, B, again by its index, so B appears twice in the list while A was
    // built once.
    SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex);
    e.Frame();
    EXPECT_EQ(e.loadedSceneNames(), (std::vector<std::string>{"A", "B", "B"}));
    EXPECT_EQ(builds, 1);
}

namespace {
// The world values worked out from scratch, the way a transform defines them.
Mat4 LocalOf(const Transform& t) {
    // Applied to a point, this scales first, then turns, then moves.
    return glm::scale(glm::translate(Mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()), t.localScale());
}
Mat4 WorldOf(const Transform& t) {
    Mat4 m = LocalOf(t);
    // Each parent multiplies from the left on the way to the root. Floating-point products depend
    // on grouping, so another order could differ in the last bits and fail the exact comparison.
    for (const Transform* p = t.parent(); p; p = p->parent()) m = LocalOf(*p) * m;
    return m;
}
// Compares bytes, with no tolerance. Unlike ==, it tells -0.0 from 0.0, which the case with the
// sign of a zero needs. It suits types without padding, such as these matrices and vectors.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

// World values are reused between queries; after any edit up the chain they must be exactly what
// a computation from scratch gives, including edits that are undone before the next query, and
// the chain stamp moves with every edit and only then.
TEST(Transforms, WorldValuesFollowEveryEditUpTheChain) {
    Engine e;
    GameObject* grand = CreateObject("Grand");
    GameObject* parent = CreateObject("Parent", grand);
    GameObject* other = CreateObject("Other");
    GameObject* child = CreateObject("Child", parent);
    child->transform.SetLocalPosition({1, 2, 3});
    other->transform.SetLocalPosition({-4, 0, 9});
    Transform& c = child->transform;
    // Run in order on the same objects, each from where the one before left off, so moving or
    // removing an entry changes the later ones.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"none", [] {}},
        {"grandparent moved", [&] { grand->transform.SetLocalPosition(grand->transform.localPosition() + Vec3(2.5f, 0, 0)); }},
        {"parent turned", [&] { parent->transform.SetLocalRotation(AngleAxis(33, {0, 1, 0})); }},
        {"grandparent scaled", [&] { grand->transform.SetLocalScale({2, 1, 0.5f}); }},
        {"child moved", [&] { c.SetLocalPosition({c.localPosition().x, c.localPosition().y, -7}); }},
        {"sign of a zero", [&] { parent->transform.SetLocalPosition({parent->transform.localPosition().x, -0.0f, parent->transform.localPosition().z}); }},
        {"edited and undone", [&] {
             // z goes from 0 to 100, is seen by a query, and goes back to 0. The value kept from
             // that query is now wrong, although the transform is as it was before the edit.
             grand->transform.SetLocalPosition({grand->transform.localPosition().x, grand->transform.localPosition().y, 100});
             (void)c.position();
             grand->transform.SetLocalPosition({grand->transform.localPosition().x, grand->transform.localPosition().y, 0});
         }},
        {"seen first by the parent", [&] {
             // The parent is asked first and brings itself up to date; the child must still notice
             // that its own world values are old.
             grand->transform.SetLocalRotation(AngleAxis(12, {0, 0, 1}));
             (void)parent->transform.LocalToWorldMatrix();
         }},
        {"reparented", [&] { c.SetParent(&other->transform, false); }},
        {"other turned", [&] { other->transform.SetLocalRotation(AngleAxis(-71, {1, 0, 1})); }},
        {"back under parent", [&] { c.SetParent(&parent->transform, false); }},
        {"via SetPosition", [&] { c.SetPosition({5, 6, 7}); }},
        {"parent then grandparent, unseen between", [&] {
             // Two levels change with no query between them, so one update has to take in both.
             parent->transform.SetLocalScale({1, 2, 1});
             grand->transform.Translate({0, 1, 0});
         }},
        {"grandparent turned in world space", [&] { grand->transform.Rotate({0, 20, 0}, Space::World); }},
        {"parent's angles", [&] { parent->transform.SetLocalEulerAngles({10, 0, 5}); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        const uint64_t before = c.chainStamp();
        edit();
        const uint64_t after = c.chainStamp();
        // Edits that cancel out still raise the stamp; only the entry that does nothing leaves it
        // alone.
        EXPECT_EQ(after > before, std::string_view(what) != "none");
        // The second round asks again with nothing changed, so kept values must match too, and the
        // queries themselves must not move the stamp.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(c.chainStamp(), after);
            Quat q = c.localRotation();
            Vec3 s = c.localScale();
            // The comma makes both updates part of the loop. Rotation takes each parent on the
            // left; the scale is a plain product per axis, whatever the rotations between.
            for (const Transform* p = c.parent(); p; p = p->parent()) q = p->localRotation() * q, s *= p->localScale();
            EXPECT_TRUE(SameBits(c.LocalToWorldMatrix(), WorldOf(c)));
            EXPECT_TRUE(SameBits(c.WorldToLocalMatrix(), glm::inverse(WorldOf(c))));
            // Worked out through the parent's matrix, as the bits have to match and not only the
            // value. Every edit leaves the child under some parent, so the pointer is not null.
            EXPECT_TRUE(SameBits(c.position(), Vec3(WorldOf(*c.parent()) * Vec4(c.localPosition(), 1.0f))));
            EXPECT_TRUE(SameBits(c.rotation(), q));
            EXPECT_TRUE(SameBits(c.lossyScale(), s));
            EXPECT_TRUE(SameBits(c.parent()->LocalToWorldMatrix(), WorldOf(*c.parent())));
        }
    }
}

// Lookups by tag are kept between frames; they must give what a scan of every object gives
// after each kind of change.
TEST(Lookups, TagLookupsFollowEveryChange) {
    Engine e;
    // The reference answer: active objects with the tag, in the order of AllObjects. Comparing the
    // lists therefore checks order as well as content.
    auto scan = [&](std::string_view tag) {
        std::vector<GameObject*> out;
        for (GameObject* o : e.AllObjects())
            if (o->tag == tag && o->activeInHierarchy()) out.push_back(o);
        return out;
    };
    GameObject* holder = CreateObject("Holder");
    GameObject* a = CreateObject("A", holder);
    GameObject* b = CreateObject("B");
    GameObject* tpl = e.CreateTemplate("Template");
    // Tagged like the others, to show that a template stays out of the answers while its copy gets
    // in.
    tpl->tag = "Car";
    a->tag = "Car";
    GameObject* copy = nullptr;
    // The order matters: the copy has to be made before it can be switched off, and b is not used
    // again once it is destroyed.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"start", [] {}},
        {"re-tagged to match", [&] { b->tag = "Car"; }},
        {"tag copied from another", [&] { b->tag = a->tag; }},
        {"re-tagged away", [&] { a->tag = "Truck"; }},
        {"created", [&] { CreateObject("C")->tag = "Car"; }},
        {"parent deactivated", [&] { a->tag = "Car", holder->SetActive(false); }},
        {"parent activated", [&] { holder->SetActive(true); }},
        {"copied from the template", [&] { copy = Instantiate(*tpl); }},
        {"destroyed", [&] { Destroy(b), e.Frame(); }},
        {"copy deactivated", [&] { copy->SetActive(false); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        SCOPED_TRACE(what);
        for (std::string_view tag : {"Car", "Truck", "Untagged"}) {
            EXPECT_EQ(e.FindGameObjectsWithTag(tag), scan(tag)) << tag;
            // With no match, the single lookup must give null, not an object that matched before.
            GameObject* first = scan(tag).empty() ? nullptr : scan(tag).front();
            EXPECT_EQ(e.FindWithTag(tag), first) << tag;
        }
    }
}

namespace {
struct Service1 : EngineService {};
// Derived from the first, so one installed object answers for both types.
struct Service2 : Service1 {};
}  // namespace

// Service lookups are kept: one installed after a miss is found, and the first installed match
// stays the answer.
TEST(Lookups, ServicesFoundAfterTheyAreAddedFirstMatchWins) {
    Engine e;
    // The miss comes first on purpose: if it were remembered, the service added next would not be
    // found.
    EXPECT_EQ(e.FindService<Service1>(), nullptr);
    Service2* second = e.AddService(std::make_unique<Service2>());
    EXPECT_EQ(e.FindService<Service1>(), second);
    EXPECT_EQ(e.FindService<Service2>(), second);
    // An exact match installed later does not displace the derived one that was there first.
    e.AddService(std::make_unique<Service1>());
    EXPECT_EQ(e.FindService<Service1>(), second);
}
