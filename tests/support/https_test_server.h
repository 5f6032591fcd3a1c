#pragma once

// A small HTTPS server on loopback for the tests of web requests: nothing leaves the machine.
// Each server makes a certificate authority of its own and a certificate for "localhost" and
// 127.0.0.1 signed by it, answers every request with the reply set for it and records what it
// received. It serves one connection at a time, which is all the tests need; with keep-alive on it
// answers every request of a connection until the client closes it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/web_request.h"

namespace nmw::test {

struct THttpRecordedRequest
{
    std::string method;
    // The request target as sent: path and query.
    std::string target;
    // Header names lower-cased.
    std::map<std::string, std::string> headers;
    std::string body;
};

struct THttpReply
{
    int status = 200;
    std::string body;
    // Extra header lines, e.g. "Location: https://localhost/other".
    std::vector<std::string> headers;
    // How long the server waits before it answers (for time-out and cancel tests).
    std::chrono::milliseconds delay{0};
};

class THttpsTestServer
{
public:
    THttpsTestServer();
    ~THttpsTestServer();
    THttpsTestServer(const THttpsTestServer&) = delete;
    THttpsTestServer& operator=(const THttpsTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The authority that signed the server's certificate, as PEM.
    const std::string& caPem() const { return caPem_; }

    void setReply(THttpReply reply);
    // Answers each request by what handler returns instead (called on the server's thread).
    void setHandler(std::function<THttpReply(const THttpRecordedRequest&)> handler);
    // Off by default: every reply says "Connection: close".
    void setKeepAlive(bool keepAlive);
    std::vector<THttpRecordedRequest> requests() const;
    void clearRequests();
    // Handshakes that failed, e.g. because the client refused the certificate.
    int failedHandshakes() const { return failedHandshakes_.load(); }
    // Connections accepted, whatever became of them.
    int connections() const { return connections_.load(); }

    // Routes https://localhost (port 443) here, trusts this server's authority only, and bypasses
    // any proxy of the environment; short time-outs so a failing test ends quickly.
    TWebTransport transport() const;

private:
    struct TTls;
    void serve();
    void handle(int socket);

    std::unique_ptr<TTls> tls_;
    std::string caPem_;
    int listenSocket_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    THttpReply reply_;
    std::function<THttpReply(const THttpRecordedRequest&)> handler_;
    bool keepAlive_ = false;
    std::vector<THttpRecordedRequest> requests_;
    std::atomic<int> failedHandshakes_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Installs a transport for the scope of a test and puts the previous one back.
class TScopedWebTransport
{
public:
    explicit TScopedWebTransport(TWebTransport transport);
    ~TScopedWebTransport();
    TScopedWebTransport(const TScopedWebTransport&) = delete;
    TScopedWebTransport& operator=(const TScopedWebTransport&) = delete;

private:
    TWebTransport previous_;
};

} // namespace nmw::test
