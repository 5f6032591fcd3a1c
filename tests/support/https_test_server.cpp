/*
 * Runs a TLS listener on a loopback port, on a thread of its own, and keeps the requests it could
 * read. The constructor builds keys and certificates, binds the socket and starts the thread last;
 * serve() accepts one connection at a time and gives it to handle(), which reads requests, picks a
 * reply and writes it. Reply, handler, keep-alive setting and request log are shared between the
 * test's thread and the server's under mutex_, while the counters and the stop flag are atomic.
 * The destructor raises the flag and joins the thread before it closes the listening socket.
 * TScopedWebTransport swaps the current web transport for the length of a scope.
 */
#include "support/https_test_server.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace nmw::test {
namespace {

// Large enough for any request the tests send; a bigger one is cut off and recorded as it came.
constexpr std::size_t kMaxRequestBytes = 4 * 1024 * 1024;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("test HTTPS server: ") + what);
}

// Makes a deleter type out of a C free function, so the smart pointers below need no function
// pointer when they are built.
template <typename T, void (*Free)(T*)> struct TFreeWith
{
    void operator()(T* p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFreeWith<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFreeWith<X509, X509_free>>;
using TSslCtx = std::unique_ptr<SSL_CTX, TFreeWith<SSL_CTX, SSL_CTX_free>>;

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The subject gives the hash for its own key identifier, the issuer the one for the authority
    // key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail("extension");
    // -1 appends. The certificate stores a copy, so ext is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed authority, and issuerKey must then be the private half of key.
// With an issuer the result is a server certificate that cannot sign others.
TCert makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                      EVP_PKEY* issuerKey)
{
    TCert cert(X509_new());
    if (!cert)
        fail("X509_new");
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starts an hour back, so a small clock difference does not make the certificate "not yet
    // valid".
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Needs the public key set above, and has to come before the authority key identifier: a
    // self-signed certificate reads that one from itself.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    // Comes last because the signature covers the fields and extensions set before it.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        fail("X509_sign");
    return cert;
}

std::string toPem(X509* cert)
{
    // BIO_free_all returns void and so fits TFreeWith; BIO_free returns int and would not.
    std::unique_ptr<BIO, TFreeWith<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        fail("PEM_write_bio_X509");
    char* data = nullptr;
    // data points into the BIO's own buffer and has no closing zero, so the text is copied by size
    // before bio is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For " a b " first is 1 and the last character is at 3, which gives a length of 3.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Takes the head without its closing blank line. A repeated header keeps its last value, and a
// line without a colon is skipped.
THttpRecordedRequest parseHead(const std::string& head)
{
    THttpRecordedRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // In "GET /a HTTP/1.1" the blanks are at 3 and 6, so the target has 6 - 3 - 1 = 2 characters.
    // Without a second blank the count becomes huge and substr stops at the end of the line.
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    request.method = requestLine.substr(0, firstBlank);
    if (firstBlank != std::string::npos)
        request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        // On the last line this finds nothing; substr then takes the rest of the head and the loop
        // ends after it.
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return request;
}

} // namespace

// Defined here so that users of the header need no OpenSSL headers.
struct THttpsTestServer::TTls
{
    TSslCtx ctx;
};

THttpsTestServer::THttpsTestServer() : tls_(std::make_unique<TTls>())
{
    // A client that gives up (a time-out test) closes the socket under the server's answer.
    std::signal(SIGPIPE, SIG_IGN);

    TKey caKey(EVP_EC_gen("P-256"));
    TKey serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey)
        fail("EVP_EC_gen");
    // The authority signs itself, then signs the server's certificate with its key. The serials
    // differ because both certificates have the same issuer.
    TCert ca = makeCertificate(caKey.get(), "Namewright Test CA", 1, nullptr, caKey.get());
    TCert server = makeCertificate(serverKey.get(), "localhost", 2, ca.get(), caKey.get());
    caPem_ = toPem(ca.get());

    tls_->ctx.reset(SSL_CTX_new(TLS_server_method()));
    // The context takes references of its own, so the local pointers may free theirs when the
    // constructor ends.
    if (!tls_->ctx || SSL_CTX_use_certificate(tls_->ctx.get(), server.get()) != 1 ||
        SSL_CTX_use_PrivateKey(tls_->ctx.get(), serverKey.get()) != 1)
        fail("SSL_CTX");

    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so test programs can run side by side;
    // getsockname() reads the choice back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket_, 8) != 0 ||
        ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenSocket_);
        // A throwing constructor gets no destructor call, which is why the socket is closed by
        // hand first.
        fail("bind/listen");
    }
    port_ = ntohs(address.sin_port);
    // Nothing that can throw may follow: destroying a thread that is still joinable ends the
    // program.
    thread_ = std::thread([this] { serve(); });
}

THttpsTestServer::~THttpsTestServer()
{
    // serve() still uses listenSocket_ until it sees the flag, so the join has to come before the
    // close.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenSocket_ >= 0)
        ::close(listenSocket_);
}

void THttpsTestServer::setReply(THttpReply reply)
{
    const std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
}

void THttpsTestServer::setHandler(std::function<THttpReply(const THttpRecordedRequest&)> handler)
{
    // A handler wins over the reply from setReply(); an empty function brings that reply back into
    // use.
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void THttpsTestServer::setKeepAlive(bool keepAlive)
{
    const std::lock_guard lock(mutex_);
    // Looked up anew for each request, so a change also reaches a connection that is already open.
    keepAlive_ = keepAlive;
}

void THttpsTestServer::clearRequests()
{
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

std::vector<THttpRecordedRequest> THttpsTestServer::requests() const
{
    const std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while the server's thread adds more.
    return requests_;
}

TWebTransport THttpsTestServer::transport() const
{
    TWebTransport transport;
    transport.caCertificatesPem = caPem_;
    transport.connectTo = {"localhost:443:127.0.0.1:" + std::to_string(port_)};
    transport.noProxy = "*";
    transport.connectTimeout = std::chrono::seconds(5);
    transport.totalTimeout = std::chrono::seconds(10);
    return transport;
}

void THttpsTestServer::serve()
{
    while (!stop_) {
        pollfd listening{listenSocket_, POLLIN, 0};
        // The limit of 50 ms brings the loop back to stop_ even when no client comes.
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int socket = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        ++connections_;
        // A client that stalls must not hold the server (and the test's end) for long.
        timeval timeout{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // handle() frees its SSL object before it returns, but SSL_set_fd() leaves the socket to
        // us to close.
        handle(socket);
        ::close(socket);
    }
}

void THttpsTestServer::handle(int socket)
{
    std::unique_ptr<SSL, TFreeWith<SSL, SSL_free>> ssl(SSL_new(tls_->ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket) != 1 || SSL_accept(ssl.get()) != 1) {
        ++failedHandshakes_;
        // OpenSSL's error queue belongs to the thread, which goes on to the next connection, so
        // old errors are cleared before leaving.
        ERR_clear_error();
        return;
    }

    // One request after another on the connection while keep-alive is on; else one.
    std::string received;
    char buffer[16384];
    while (!stop_) {
        std::size_t headEnd = std::string::npos;
        // Stays npos until the head is complete and the length of the whole request is known.
        std::size_t wanted = std::string::npos;
        // Bytes left from the round before are looked at before reading: a client that sent two
        // requests at once may send nothing more, and SSL_read() would wait in vain.
        while (received.size() < kMaxRequestBytes) {
            if (headEnd == std::string::npos) {
                headEnd = received.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    const THttpRecordedRequest head = parseHead(received.substr(0, headEnd));
                    const auto length = head.headers.find("content-length");
                    // A head of 50 bytes with a Content-Length of 10 makes 50 + 4 + 10 = 64; the 4
                    // is the blank line's "\r\n\r\n".
                    wanted = headEnd + 4 +
                             (length == head.headers.end() ? 0 : std::stoul(length->second));
                }
            }
            if (wanted != std::string::npos && received.size() >= wanted)
                break;
            const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
            // A closed connection, an error or the receive time-out set in serve() ends the
            // reading; what has come so far is still used.
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        // Without a complete head nothing is recorded or answered. This is also the normal end of
        // a kept-alive connection the client closes.
        if (headEnd == std::string::npos) {
            ERR_clear_error();
            return;
        }

        THttpRecordedRequest request = parseHead(received.substr(0, headEnd));
        // A body cut short is taken as far as it came, while bytes past wanted belong to the next
        // request and stay in received.
        const std::size_t end = std::min(received.size(), wanted);
        request.body = received.substr(headEnd + 4, end - (headEnd + 4));
        received.erase(0, end);
        THttpReply reply;
        bool keepAlive = false;
        std::function<THttpReply(const THttpRecordedRequest&)> handler;
        {
            // Copied here and used after the lock is released: a handler may call setReply() or
            // requests(), which take the same non-recursive mutex. The request is logged before
            // its answer goes out, so a client that has the answer finds it in the log.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            reply = reply_;
            handler = handler_;
            keepAlive = keepAlive_;
        }
        if (handler)
            reply = handler(request);
        // Waits in steps of 10 ms, so that the destructor need not sit out a long delay.
        const auto answerAt = std::chrono::steady_clock::now() + reply.delay;
        while (!stop_ && std::chrono::steady_clock::now() < answerAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        // On a connection that stays open the Content-Length alone tells the client where the body
        // ends.
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n" +
                               "Content-Type: text/plain; charset=utf-8\r\n" +
                               "Content-Length: " + std::to_string(reply.body.size()) + "\r\n" +
                               (keepAlive ? "" : "Connection: close\r\n");
        for (const std::string& header : reply.headers)
            response += header + "\r\n";
        response += "\r\n" + reply.body;
        SSL_write(ssl.get(), response.data(), static_cast<int>(response.size()));
        if (!keepAlive)
            break;
    }
    SSL_shutdown(ssl.get());
    ERR_clear_error();
}

// The old transport is saved in the initializer list, before the body replaces it.
TScopedWebTransport::TScopedWebTransport(TWebTransport transport) : previous_(webTransport())
{
    setWebTransport(std::move(transport));
}

// Nested scopes have to end in reverse order, as local variables do, or an outer transport would
// be put back too early.
TScopedWebTransport::~TScopedWebTransport()
{
    setWebTransport(std::move(previous_));
}

} // namespace nmw::test
