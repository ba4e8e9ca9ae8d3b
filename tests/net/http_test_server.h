#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one thread per connection, Connection: close.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net_test {

struct Request {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string Header(const std::string& name) const {
        for (auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
        return {};
    }
};

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool noLength = false;  // body ends when the connection closes
    bool hang = false;      // read the request, never answer
    bool raw = false;       // send `body` as the whole reply, without a status line or headers
};

class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;

    explicit HttpServer(Handler h) : handler_(std::move(h)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~HttpServer() { Stop(); }

    void Stop() {
        if (stop_.exchange(true)) return;
        acceptor_.join();
        std::vector<std::thread> conns;
        {
            std::lock_guard lock(mu_);
            conns.swap(conns_);
        }
        for (auto& t : conns) t.join();
        ::close(fd_);
    }

    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Request> Requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    void SetHandler(Handler h) {
        std::lock_guard lock(mu_);
        handler_ = std::move(h);
    }

private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard lock(mu_);
            conns_.emplace_back([this, c] { Serve(c); });
        }
    }

    // Reads with a short poll so a stopping server never waits on a silent client.
    bool ReadSome(int c, std::string& buf) {
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r == 0) continue;
            if (r < 0) return false;
            char tmp[4096];
            ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf.append(tmp, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    void Serve(int c) {
        std::string buf;
        size_t headEnd;
        while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos)
            if (!ReadSome(c, buf)) return (void)::close(c);
        Request req;
        std::string head = buf.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t contentLength = 0;
        for (size_t pos = lineEnd + 2; lineEnd != std::string::npos && pos < head.size();) {
            size_t e = head.find("\r\n", pos);
            std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string k = line.substr(0, colon), v = line.substr(colon + 1);
                while (!v.empty() && v.front() == ' ') v.erase(0, 1);
                if (strcasecmp(k.c_str(), "Content-Length") == 0) contentLength = std::stoul(v);
                req.headers.emplace_back(k, v);
            }
            if (e == std::string::npos) break;
            pos = e + 2;
        }
        req.body = buf.substr(headEnd + 4);
        while (req.body.size() < contentLength) {
            std::string more;
            if (!ReadSome(c, more)) break;
            req.body += more;
        }
        Handler h;
        {
            std::lock_guard lock(mu_);
            requests_.push_back(req);
            h = handler_;
        }
        Response res = h(req);
        if (res.hang) {
            std::string ignore;
            while (ReadSome(c, ignore)) ignore.clear();  // until the client gives up or we stop
            ::close(c);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(res.status) + " X\r\nConnection: close\r\n";
        for (auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
        if (!res.noLength) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        out += "\r\n" + res.body;
        if (res.raw) out = res.body;
        for (size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mu_;
    std::vector<std::thread> conns_;
    std::vector<Request> requests_;
};

// Runs frames of `e` until `done()` holds or about `seconds` of wall time pass.
template <class Engine, class Pred>
bool PumpUntil(Engine& e, Pred done, double seconds = 10.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        e.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace net_test
