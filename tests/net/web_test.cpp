#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/curl_library.h"
#include "engine/net/web.h"
#include "tests/net/http_test_server.h"

using namespace engine;
using net_test::HttpServer;
using net_test::PumpUntil;
using net_test::Response;

namespace {

Response Route(const net_test::Request& r) {
    const std::string p = r.path.substr(0, r.path.find('?'));
    if (p == "/ok") return {200, "hello"};
    if (p == "/missing") return {404, "not here, but a page"};
    if (p == "/exact") return {200, std::string(1000, 'x')};
    if (p == "/big") return {200, std::string(3000, 'x')};
    if (p == "/bigstream") return {200, std::string(3000, 'x'), {}, true};
    if (p == "/redirect") return {302, "", {{"Location", "/ok"}}};
    if (p == "/loop") return {302, "", {{"Location", "/loop"}}};
    if (p == "/toftp") return {302, "", {{"Location", "ftp://127.0.0.1/file"}}};
    if (p == "/tofile") return {302, "", {{"Location", "file:///etc/passwd"}}};
    if (p == "/slow") return {200, "", {}, false, true};
    if (p == "/nostatus") return {0, "<AdsData><Banner>on</Banner></AdsData>", {}, false, false, true};
    if (p == "/echo") return {200, r.method + "|" + r.Header("Content-Type") + "|" + r.body};
    return {500, "?"};
}

bool CurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("libcurl") != std::string::npos;
}
// Read before any test runs, so the answer holds however the tests are run.
const bool curlMappedAtStart = CurlMapped();

WebResult Fetch(Engine& e, WebService& web, const std::string& url) {
    WebRequest req = web.Get(url);
    EXPECT_TRUE(PumpUntil(e, [&] { return req.done(); })) << url;
    return req.result();
}

struct Fetcher : Component {
    WW_COMPONENT(Fetcher)
    std::string url;
    bool finished = false;
    WebResult got;
    std::thread::id resumedOn;
    Routine Load() {
        got = co_await Web::Get(url);
        resumedOn = std::this_thread::get_id();
        finished = true;
    }
    void Start() override { StartCoroutine(Load()); }
};

}  // namespace

TEST(Web, OutcomesOfLoopbackRequests) {
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    web->SetSettings({/*maxBodyBytes*/ 1000, /*timeLimitSeconds*/ 0.5, /*maxRedirects*/ 3});

    struct Case {
        const char* path;
        bool ok;
        long status;
        std::string body;
        const char* error;  // part of the error text
    };
    const Case cases[] = {
        {"/ok", true, 200, "hello", ""},
        {"/exact", true, 200, std::string(1000, 'x'), ""},  // at the cap is still fine
        {"/missing", false, 404, "", "HTTP 404"},           // error page is not handed on
        {"/big", false, 200, "", "larger than 1000 bytes"},
        {"/bigstream", false, 200, "", "larger than 1000 bytes"},
        {"/redirect", true, 200, "hello", ""},
        {"/loop", false, 302, "", "more than 3 redirects"},
        {"/toftp", false, 302, "", "not http or https"},
        {"/tofile", false, 302, "", "not http or https"},
        {"/slow", false, 0, "", "no answer within 0.5 s"},
        {"/nostatus", false, 0, "", "reply without an HTTP status line"},
    };
    for (const Case& c : cases) {
        log::Capture cap;
        WebResult r = Fetch(e, *web, server.Url(c.path));
        EXPECT_EQ(r.ok, c.ok) << c.path << ": " << r.error;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.path << ": " << r.error;
        if (c.status) {
            EXPECT_EQ(r.status, c.status) << c.path;
        }
        EXPECT_EQ(c.ok, !cap.Contains("failed")) << c.path;  // every failure is logged once
    }
    EXPECT_EQ(web->pending(), 0u);
}

TEST(Web, OnlyHttpAndHttpsAddressesLeaveTheMachine) {
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    const std::string port = std::to_string(server.port());
    const std::string refused[] = {
        "file:///etc/passwd", "ftp://127.0.0.1:" + port + "/ok", "gopher://127.0.0.1/",
        "javascript:alert(1)", "", "http://", "https:///path", "127.0.0.1:" + port + "/ok",
        "http://127.0.0.1:" + port + "/o k"};
    for (const std::string& url : refused) {
        log::Capture cap;
        WebRequest req = web->Get(url);
        ASSERT_TRUE(req.done()) << url;  // refused at once, nothing to wait for
        EXPECT_FALSE(req.result().ok);
        EXPECT_TRUE(cap.Contains("only http and https")) << url;
    }
    WebResult upper = Fetch(e, *web, "HTTP://127.0.0.1:" + port + "/ok");
    EXPECT_TRUE(upper.ok) << upper.error;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(Web, FailureLogLinesCarryNoQueryOrCredentials) {
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    log::Capture cap;
    std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/missing?token=abc123";
    WebResult r = Fetch(e, *web, url);
    EXPECT_EQ(r.status, 404);
    ASSERT_TRUE(cap.Contains("/missing"));
    EXPECT_FALSE(cap.Contains("abc123"));
    EXPECT_FALSE(cap.Contains("secret"));
}

TEST(Web, PostSendsBodyAndContentType) {
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    WebRequest req = web->Post(server.Url("/echo"), R"({"a":1})", "application/json");
    ASSERT_TRUE(PumpUntil(e, [&] { return req.done(); }));
    EXPECT_TRUE(req.result().ok) << req.result().error;
    EXPECT_EQ(req.result().body, R"(POST|application/json|{"a":1})");
}

TEST(Web, SequenceAwaitsResultOnTheMainThreadAndOwnerLossAbandonsTransfer) {
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    e.RegisterScene("S", [&] {
        CreateObject("fetch")->AddComponent<Fetcher>()->url = server.Url("/ok");
        CreateObject("slow")->AddComponent<Fetcher>()->url = server.Url("/slow");
    });
    e.LoadSceneNow("S");
    e.Frame();
    auto* fetch = e.Find("fetch")->GetComponent<Fetcher>();
    ASSERT_TRUE(PumpUntil(e, [&] { return fetch->finished; }));
    EXPECT_TRUE(fetch->got.ok);
    EXPECT_EQ(fetch->got.body, "hello");
    EXPECT_EQ(fetch->resumedOn, std::this_thread::get_id());

    // The slow request's owner goes away: its sequence ends and nobody waits for the transfer.
    EXPECT_EQ(web->pending(), 1u);
    Destroy(e.Find("slow"));
    ASSERT_TRUE(PumpUntil(e, [&] { return web->pending() == 0; }, 5.0));
}

// Without an engine, or with one that has no web client, a request fails at once and says why:
// the client is never added behind the caller's back.
TEST(Web, GetWithoutEngineOrClientFailsCleanly) {
    log::Capture cap;
    WebRequest req = Web::Get("http://127.0.0.1:1/");
    EXPECT_TRUE(req.done());
    EXPECT_FALSE(req.result().ok);
    EXPECT_TRUE(cap.Contains("no engine"));

    Engine e;
    WebRequest none = Web::Get("http://127.0.0.1:1/");
    EXPECT_TRUE(none.done());
    EXPECT_FALSE(none.result().ok);
    EXPECT_TRUE(cap.Contains("no web service is installed"));
    EXPECT_EQ(e.FindService<WebService>(), nullptr);
}

TEST(Web, TheClientLibraryIsOpenedWithTheFirstRequest) {
    EXPECT_FALSE(curlMappedAtStart);
    HttpServer server(Route);
    Engine e;
    auto* web = e.AddService(std::make_unique<WebService>());
    e.Frame();
    WebResult r = Fetch(e, *web, server.Url("/ok"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(CurlMapped());
}

// Without a usable client library every request fails the way a network error does: logged, no
// body, nothing left pending, nothing sent.
TEST(Web, AnUnusableClientLibraryFailsRequestsLikeANetworkError) {
    HttpServer server(Route);
    struct Case {
        const char* library;
        const char* logged;
    };
    const Case cases[] = {
        {"libww-no-such-client.so.4", "could not be loaded"},
        {"libc.so.6", "lacks curl_global_init"},  // opens, but is not the client library
    };
    for (const Case& c : cases) {
        log::Capture cap;
        Engine e;
        auto* web = e.AddService(std::make_unique<WebService>(c.library));
        for (int i = 0; i < 2; ++i) {
            WebResult r = Fetch(e, *web, server.Url("/ok"));
            EXPECT_FALSE(r.ok) << c.library;
            EXPECT_NE(r.error.find("could not be loaded"), std::string::npos) << r.error;
        }
        EXPECT_TRUE(cap.Contains(c.logged)) << c.library;
        EXPECT_TRUE(cap.Contains("web: GET")) << c.library;
        EXPECT_EQ(web->pending(), 0u);
        EXPECT_EQ(OpenCurl(c.library), nullptr) << c.library;
    }
    EXPECT_TRUE(server.Requests().empty());
}

// A host the resolver does not know fails in the client library's words before the library is
// opened (the missing library would say so otherwise); hosts the library resolves its own way, or
// reaches through a proxy, are left to it.
TEST(Web, AnUnknownHostFailsBeforeTheClientLibraryIsOpened) {
    struct Case {
        const char* url;
        const char* proxy;
        const char* error;
    };
    const Case cases[] = {
        {"http://nothing.invalid/ok", nullptr, "Could not resolve host: nothing.invalid"},
        {"https://user:pw@NoThing.invalid:8443/a?b#c", nullptr, "Could not resolve host: NoThing.invalid"},
        {"https://nothing.invalid/ok", "http://127.0.0.1:9", "could not be loaded"},
        {"http://nothing.localhost/ok", nullptr, "could not be loaded"},
        {"http://[::1]:9/ok", nullptr, "could not be loaded"},
    };
    for (const Case& c : cases) {
        if (c.proxy) ::setenv("https_proxy", c.proxy, 1);
        log::Capture cap;
        Engine e;
        auto* web = e.AddService(std::make_unique<WebService>("libww-no-such-client.so.4"));
        WebResult r = Fetch(e, *web, c.url);
        ::unsetenv("https_proxy");
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_EQ(r.status, 0) << c.url;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
        EXPECT_TRUE(cap.Contains(c.error)) << c.url;
        EXPECT_EQ(web->pending(), 0u);
    }
}
