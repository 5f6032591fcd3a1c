#pragma once

// Requests to the product web site over HTTPS: a form POST whose reply is read as text, and a
// download of a URL into a text. Every call is synchronous and may run on any thread; it keeps no
// state between calls unless it is given a TWebSession. Certificates are always verified; a
// request that cannot connect within the connect time-out or does not finish within the total
// time-out fails like any other network error, with the empty text. A proxy comes from the environment (https_proxy, no_proxy).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nmw {

// The largest reply a request accepts; a longer one fails like a network error. Every reply the
// program asks for is a short text.
inline constexpr std::int64_t kMaxWebReplyBytes = 4 * 1024 * 1024;

// How requests reach the network. The program runs with the defaults; tests point the requests at
// a server on loopback that presents a certificate of their own authority.
struct TWebTransport
{
    // PEM certificates trusted instead of the system's store; empty: the system's store.
    std::string caCertificatesPem;
    // libcurl CONNECT_TO entries ("host:443:127.0.0.1:8443"): connect elsewhere while the request,
    // its Host header and the certificate check keep the URL's host.
    std::vector<std::string> connectTo;
    // Hosts reached without the environment's proxy, in no_proxy form; empty: the environment says.
    std::string noProxy;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
};

// Process-wide; safe to call from any thread. A request uses the value in force when it starts.
void setWebTransport(TWebTransport transport);
TWebTransport webTransport();

// The product web site's base address without a trailing "/": the configured one, or
// kProductWebsite when none is configured.
std::string ProductWebsiteAddress(std::string_view configured);

// A form: name=value pairs in the order they are sent.
using TFormFields = std::vector<std::pair<std::string, std::string>>;

// Several requests in a row to one host over one connection: a lookup that sends a hundred
// requests pays for one TLS handshake instead of a hundred. Requests given the same session
// reuse its connection while the server keeps it open; a session belongs to one thread.
class TWebSession
{
public:
    TWebSession();
    ~TWebSession();
    TWebSession(const TWebSession&) = delete;
    TWebSession& operator=(const TWebSession&) = delete;

    struct TState;
    TState& state() { return *state_; }

private:
    std::unique_ptr<TState> state_;
};

class TWinDownloadFile
{
public:
    TWinDownloadFile() = delete;

    // POSTs Body with the content type of an URL-encoded form and returns the reply as it came,
    // whatever the HTTP status (an error page is a reply). The URL must begin with "https://"
    // exactly (else std::invalid_argument "URL must start with https://"); the host runs up to the
    // first "/", the path is the rest or "/". The connection always uses port 443: a URL that
    // names a port is not requested. Network and TLS failures, and a reply longer than
    // kMaxWebReplyBytes, give the empty text.
    // Setting Cancel to true from another thread ends a running request with the empty text.
    static std::string HttpsPost(const std::string& URL, const std::string& Body,
                                 const std::atomic<bool>* Cancel = nullptr,
                                 TWebSession* Session = nullptr);

    // The content of an https URL, redirects followed; the empty text when the download fails,
    // including an HTTP error status.
    static std::string DownloadToString(const std::string& URL,
                                        const std::atomic<bool>* Cancel = nullptr);
};

std::string HttpPost(const std::string& URL, const std::string& Body,
                     TWebSession* Session = nullptr);
// Posts "name=value&name=value" with the names as they are and each value FormUrlEncode'd.
std::string HttpPostForm(const std::string& URL, const TFormFields& Form,
                         TWebSession* Session = nullptr);
std::string HttpGetText(const std::string& URL, const std::atomic<bool>* Cancel = nullptr);

// Keeps "*-.@_", digits and ASCII letters; a blank becomes "+"; every other byte "%XX".
std::string FormUrlEncode(std::string_view Text);
// Keeps printable ASCII except the blank, the double quote and #%&+/:;<=>?@[\]^_`{|}~; every
// other byte becomes "%XX". A blank is "%20" here and "+" in a form value.
std::string UrlPercentEncode(std::string_view Text);

} // namespace nmw
