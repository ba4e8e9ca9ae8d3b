#pragma once
// A PostHog-style batch collector on 127.0.0.1 (cpp-httplib): POST /batch/ takes
//   {"api_key": <the project key>, "batch": [{"event", "distinct_id", "timestamp" (ISO 8601),
//    "uuid" (version 4), "properties": {...}}, ...]}
// and answers 200; a body that breaks the format gets 400 and is counted as rejected. It can be
// told to fail the next requests (500) or to hold every answer back (an unreachable collector).
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace analytics_test {

class BatchCollector {
public:
    explicit BatchCollector(std::string projectKey) : key_(std::move(projectKey)) {
        server_.set_keep_alive_max_count(1);
        server_.Post("/batch/", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BatchCollector() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/batch/"; }
    std::atomic<int> failuresLeft{0};  // answer this many requests with 500
    std::atomic<bool> hold{false};     // answer nothing until the collector stops

    // Every accepted batch, in arrival order.
    std::vector<nlohmann::json> Batches() const {
        std::lock_guard lock(mu_);
        return batches_;
    }
    // Event names of the accepted batches, one list per request.
    std::vector<std::vector<std::string>> Names() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& b : Batches()) {
            out.emplace_back();
            for (const auto& ev : b["batch"]) out.back().push_back(ev["event"]);
        }
        return out;
    }
    int requests() const { return requests_; }
    int rejected() const { return rejected_; }
    std::string lastRejection() const {
        std::lock_guard lock(mu_);
        return lastRejection_;
    }

private:
    // Why the body is not a batch; empty when it is one.
    std::string Check(const httplib::Request& req, const nlohmann::json& body) const {
        static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,6})?(Z|[+-]\d{2}:\d{2}))");
        static const std::regex uuid4(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) return "not application/json";
        if (!body.is_object()) return "not a JSON object";
        if (body.value("api_key", "") != key_) return "wrong or missing api_key";
        if (!body.contains("batch") || !body["batch"].is_array() || body["batch"].empty()) return "no batch";
        for (const auto& ev : body["batch"]) {
            if (!ev.is_object()) return "an event is not an object";
            if (!ev.contains("event") || !ev["event"].is_string() || ev["event"].get<std::string>().empty())
                return "an event without a name";
            if (ev.value("distinct_id", "").empty()) return "an event without distinct_id";
            if (!std::regex_match(ev.value("timestamp", ""), iso)) return "timestamp not ISO 8601";
            if (!std::regex_match(ev.value("uuid", ""), uuid4)) return "uuid not a version-4 id";
            if (!ev.contains("properties") || !ev["properties"].is_object()) return "properties not an object";
        }
        return {};
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        ++requests_;
        if (hold) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        if (failuresLeft > 0) {
            --failuresLeft;
            res.status = 500;
            return;
        }
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        const std::string why = Check(req, body);
        std::lock_guard lock(mu_);
        if (!why.empty()) {
            ++rejected_;
            lastRejection_ = why;
            res.status = 400;
            res.set_content(why, "text/plain");
            return;
        }
        batches_.push_back(body);
        res.set_content(R"({"status": 1})", "application/json");
    }

    std::string key_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> rejected_{0};
    mutable std::mutex mu_;
    std::vector<nlohmann::json> batches_;
    std::string lastRejection_;
};

}  // namespace analytics_test
