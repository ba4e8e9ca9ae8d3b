#pragma once
// A real HTTP server on 127.0.0.1 for the remote-document tests: a table of files by path, plus a
// few misbehaving addresses. Started by the fixture, stopped when it goes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/services_setup.h"
#include "content/promo/promo_pictures.h"
#include "engine/core/engine.h"
#include "engine/net/web.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"

namespace remote_test {

class PublisherHost {
public:
    struct File {
        int status = 200;
        std::string body;
        std::string type = "application/xml";
    };

    PublisherHost() {
        server_.set_keep_alive_max_count(1);  // one request per connection: stopping never waits on an idle one
        server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PublisherHost() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void Put(const std::string& path, std::string body, std::string type = "application/xml", int status = 200) {
        std::lock_guard lock(mu_);
        files_[path] = {status, std::move(body), std::move(type)};
    }
    // The sample publisher's pictures, painted as the promo host serves them, under /pictures/.
    void PutPictures() {
        using content::promo::Kind;
        for (const auto& g : content::promo::Games()) {
            const std::string base = std::string("/pictures/") + g.slug;
            Put(base + "_icon.png", content::promo::EncodePng(*Paint(g, Kind::Icon)), "image/png");
            Put(base + "_thumb.png", content::promo::EncodePng(*Paint(g, Kind::Thumb)), "image/png");
            Put(base + "_large.jpg", content::promo::EncodeJpeg(*Paint(g, Kind::Large)), "image/jpeg");
            Put(base + "_shot.jpg", content::promo::EncodeJpeg(*Paint(g, Kind::Screenshot)), "image/jpeg");
        }
    }
    int Hits(const std::string& path) const {
        std::lock_guard lock(mu_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }

private:
    void Serve(const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mu_);
            ++hits_[req.path];
        }
        if (req.path == "/slow") {  // answers only when the client has long given up
            for (int i = 0; i < 300 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("<AdsData/>", "application/xml");
            return;
        }
        if (req.path == "/to-ftp") {
            res.status = 302;
            res.set_header("Location", "ftp://127.0.0.1/ads_data.xml");
            return;
        }
        std::lock_guard lock(mu_);
        auto it = files_.find(req.path);
        if (it == files_.end()) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
            return;
        }
        res.status = it->second.status;
        res.set_content(it->second.body, it->second.type.c_str());
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::map<std::string, File> files_;
    std::map<std::string, int> hits_;
};

// A port nothing listens on: connections are refused at once.
inline std::string UnreachableUrl(const std::string& path) { return "http://127.0.0.1:1" + path; }

// Runs frames until `done()` holds or `seconds` of wall time pass; the web client works in real time.
template <class Pred>
bool PumpUntil(engine::Engine& e, Pred done, double seconds = 10.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        e.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fresh preferences, headless link opener, short web limits so the slow cases end quickly.
class RemoteTest : public ::testing::Test {
protected:
    RemoteTest() {
        engine::Prefs::Use(store.get());
        engine::Platform::SetHeadless(true);
        engine::Platform::ClearOpenedURLs();
        engine::WebSettings ws;
        ws.timeLimitSeconds = 1.0;
        wrenchway::InstallCoreServices(eng);
        eng.FindService<engine::WebService>()->SetSettings(ws);
    }
    ~RemoteTest() override {
        engine::BuildSettings::Use({});
        engine::Prefs::Use(nullptr);
        engine::Platform::ClearOpenedURLs();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }

    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    engine::Engine eng;
    PublisherHost host;
};

}  // namespace remote_test
