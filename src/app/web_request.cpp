/*
 * Sends HTTPS downloads and form posts through libcurl and returns the reply as text. The public
 * functions fill a TRequest and pass it to perform, which takes a copy of the shared transport
 * settings, sets up a handle and runs the transfer on the calling thread. A TWebSession lends its
 * handle to successive requests; without one, the handle lasts for a single call. A failed
 * transfer comes back as an empty text, which callers cannot tell from an empty reply.
 */
#include "app/web_request.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

#include "app/app_info.h"
#include "app/path_parts.h"

namespace nmw {
namespace {

constexpr std::string_view kHttpsPrefix = "https://";
constexpr long kMaxRedirects = 5;

std::mutex& transportMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch it only with transportMutex() held; webTransport() hands out a copy because a reference
// would outlive the lock.
TWebTransport& transportValue()
{
    static TWebTransport transport;
    return transport;
}

// curl_global_init is not safe to race with other threads' first use of libcurl; a function-local
// static runs it exactly once, before the first request.
void ensureCurlInitialised()
{
    // The result is kept with the static: after a failure the initialisation is not tried again,
    // and later requests throw the same error.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("libcurl could not be initialised: ") +
                                 curl_easy_strerror(code));
}

struct TCurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// libcurl calls these through C: nothing may be thrown through them. A reply that cannot be stored
// or grows beyond kMaxWebReplyBytes ends the transfer (a short count makes libcurl stop with an
// error).
size_t appendReply(char* data, size_t size, size_t count, void* target) noexcept
{
    const size_t bytes = size * count;
    auto* reply = static_cast<std::string*>(target);
    // Subtracting from the limit avoids an overflow in size() + bytes. The difference cannot drop
    // below zero, because this test keeps the reply, which starts empty, within the limit.
    if (bytes > static_cast<size_t>(kMaxWebReplyBytes) - reply->size())
        return 0;
    try {
        reply->append(data, bytes);
        return bytes;
    } catch (...) { // out of memory: the request fails and its caller gets the empty text
        return 0;
    }
}

int checkCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // A non-zero result makes libcurl abort the transfer, which perform turns into an empty text.
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

bool appendList(TSlist& list, const std::string& entry)
{
    curl_slist* longer = curl_slist_append(list.get(), entry.c_str());
    if (!longer)
        return false;
    // For a non-empty list, curl_slist_append returns the same head, so reset without release
    // would free the list just extended. When appending fails, the old list is still owned by the
    // pointer passed in.
    list.release();
    list.reset(longer);
    return true;
}

} // namespace

struct TWebSession::TState
{
    TCurlHandle handle;
};

TWebSession::TWebSession() : state_(std::make_unique<TState>()) {}
TWebSession::~TWebSession() = default;

namespace {

// cancel and session are borrowed and must outlive the call to perform; null means no cancelling
// and a handle of its own.
struct TRequest
{
    std::string url;
    bool post = false;
    std::string body;
    // A download fails on an HTTP error status; a POST returns the error page as its reply.
    bool failOnHttpError = false;
    const std::atomic<bool>* cancel = nullptr;
    TWebSession* session = nullptr;
};

std::string perform(const TRequest& request)
{
    ensureCurlInitialised();
    // A copy, so a change by another thread does not reach a running request, and the pointers
    // taken from it below stay valid until the transfer ends.
    const TWebTransport transport = webTransport();

    // A session's handle keeps its open connection and TLS session across requests; every option
    // is set again below, so nothing else carries over from the previous request.
    TCurlHandle own;
    CURL* h = nullptr;
    if (request.session != nullptr) {
        TCurlHandle& kept = request.session->state().handle;
        // Some options are set conditionally: without the reset, a request with no cancel flag
        // would still poll the previous request's flag. A libcurl handle must not be used by two
        // threads at once, so neither may a session.
        if (kept)
            curl_easy_reset(kept.get());
        else
            kept.reset(curl_easy_init());
        h = kept.get();
    } else {
        own.reset(curl_easy_init());
        h = own.get();
    }
    if (h == nullptr)
        return {};
    // libcurl keeps pointers to the reply and both lists without copying them, so they have to
    // live until curl_easy_perform returns.
    std::string reply;
    TSlist headers;
    TSlist connectTo;
    for (const std::string& entry : transport.connectTo) {
        if (!appendList(connectTo, entry))
            return {};
    }
    // An entry without a value removes the header. Otherwise libcurl may announce a larger POST
    // body with "Expect: 100-continue" and wait for the server's answer.
    if (!appendList(headers, "Expect:"))
        return {};

    bool ok = true;
    // Once one option is refused, ok stays false and the request is not sent, so no transfer runs
    // with a setting missing.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    const std::string userAgent(kAppTitleWithVersion);
    set(curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects));
    set(curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str()));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    // Time-outs rely on alarms otherwise, which are not safe with several threads.
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(transport.connectTimeout.count())));
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(transport.totalTimeout.count())));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendReply));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply));
    set(curl_easy_setopt(h, CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L));
    if (request.cancel) {
        set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkCancel));
        set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, request.cancel));
        set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    }
    if (!transport.caCertificatesPem.empty()) {
        // CURL_BLOB_COPY gives libcurl its own copy of the certificates, so blob may end with this
        // block.
        curl_blob blob{const_cast<char*>(transport.caCertificatesPem.data()),
                       transport.caCertificatesPem.size(), CURL_BLOB_COPY};
        set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
        // Only the given authorities: the system's certificate folder is left out too.
        set(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
    }
    if (connectTo)
        set(curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get()));
    // Left alone when empty, since setting an empty list would override the no_proxy environment
    // variable.
    if (!transport.noProxy.empty())
        set(curl_easy_setopt(h, CURLOPT_NOPROXY, transport.noProxy.c_str()));
    // The content type must join the headers before the list is handed over below. libcurl does
    // not copy the body, which stays alive in the request; its explicit size lets it contain zero
    // bytes.
    if (request.post) {
        if (!appendList(headers, "Content-Type: application/x-www-form-urlencoded"))
            return {};
        set(curl_easy_setopt(h, CURLOPT_POST, 1L));
        set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()));
        set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size())));
    } else {
        set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    }
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    if (!ok)
        return {};
    // Time-outs, cancelling and an oversized reply end here too; whatever had arrived by then is
    // dropped.
    if (curl_easy_perform(h) != CURLE_OK)
        return {};
    return reply;
}

void appendHex(std::string& out, unsigned char byte)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    // 0xE9 gives "%E9": the high four bits pick E, the low four pick 9.
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

} // namespace

std::string ProductWebsiteAddress(std::string_view configured)
{
    return std::string(withoutTrailingSlashes(configured.empty() ? kProductWebsite : configured));
}

void setWebTransport(TWebTransport transport)
{
    const std::lock_guard lock(transportMutex());
    transportValue() = std::move(transport);
}

TWebTransport webTransport()
{
    const std::lock_guard lock(transportMutex());
    return transportValue();
}

std::string TWinDownloadFile::HttpsPost(const std::string& URL, const std::string& Body,
                                        const std::atomic<bool>* Cancel, TWebSession* Session)
{
    if (!URL.starts_with(kHttpsPrefix))
        throw std::invalid_argument("URL must start with https://");
    const std::string_view rest = std::string_view(URL).substr(kHttpsPrefix.size());
    const std::size_t slash = rest.find('/');
    // For "host/a?b=1" the host is "host" and the path "/a?b=1". Without a slash, substr takes the
    // whole rest as the host and the path becomes "/".
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
    // Always port 443: a host part naming a port cannot be connected to.
    if (host.empty() || host.find(':') != std::string_view::npos)
        return {};
    TRequest request;
    request.url = std::string(kHttpsPrefix) + std::string(host) + std::string(path);
    request.post = true;
    request.body = Body;
    request.cancel = Cancel;
    request.session = Session;
    return perform(request);
}

std::string TWinDownloadFile::DownloadToString(const std::string& URL,
                                               const std::atomic<bool>* Cancel)
{
    // The scheme is not tested here; perform allows https alone, so a plain http address yields an
    // empty text instead of an exception.
    TRequest request;
    request.url = URL;
    request.failOnHttpError = true;
    request.cancel = Cancel;
    return perform(request);
}

std::string HttpPost(const std::string& URL, const std::string& Body, TWebSession* Session)
{
    return TWinDownloadFile::HttpsPost(URL, Body, nullptr, Session);
}

std::string HttpPostForm(const std::string& URL, const TFormFields& Form, TWebSession* Session)
{
    std::string body;
    // Values are encoded but names are written as they stand, so a name must not contain "&" or
    // "=". The fields a = "x y" and b = "1&2" give "a=x+y&b=1%262".
    for (const auto& [name, value] : Form) {
        if (!body.empty())
            body += '&';
        body += name;
        body += '=';
        body += FormUrlEncode(value);
    }
    return HttpPost(URL, body, Session);
}

std::string HttpGetText(const std::string& URL, const std::atomic<bool>* Cancel)
{
    return TWinDownloadFile::DownloadToString(URL, Cancel);
}

std::string FormUrlEncode(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (const char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        // Works on bytes, independent of the locale: a two-byte UTF-8 character gives two escapes.
        // A plus sign becomes "%2B", because a bare one stands for a space.
        const bool kept = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z') || byte == '*' || byte == '-' ||
                          byte == '.' || byte == '@' || byte == '_';
        if (kept)
            out += c;
        else if (byte == ' ')
            out += '+';
        else
            appendHex(out, byte);
    }
    return out;
}

std::string UrlPercentEncode(std::string_view Text)
{
    // The percent sign is included, so text already encoded is encoded again: "%20" becomes
    // "%2520". Slash and colon are too, so pass one part of an address, not a whole one.
    constexpr std::string_view kReserved = "\"#%&+/:;<=>?@[\\]^_`{|}~";
    std::string out;
    out.reserve(Text.size());
    for (const char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        // A space falls under the first test and gives "%20", unlike the "+" of FormUrlEncode.
        if (byte < 33 || byte > 126 || kReserved.find(c) != std::string_view::npos)
            appendHex(out, byte);
        else
            out += c;
    }
    return out;
}

} // namespace nmw
