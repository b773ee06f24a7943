/*
 * Performs one HTTP request with libcurl on a detached thread and hands the response back to an
 * awaiting coroutine. send caps the request's timeout by the session limit, starts the thread and
 * awaits the shared task state. perform sets a fixed list of options on an easy handle, drives it
 * through a multi handle until it finishes or is cancelled, and maps libcurl failures to
 * HttpTransportError kinds. Every socket goes through openLoopbackSocket. Any completed reply is
 * returned with its status, whatever that status is.
 */
#include "App/AI/PrivateHttpSession.h"

#include "App/AI/HttpTransportError.h"
#include "Support/BackgroundJob.h"
#include "Support/CancellationError.h"
#include "Support/TaskState.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct EasyHandleDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct MultiHandleDeleter {
    void operator()(CURLM *handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

void initialiseCurlOnce()
{
    // curl_global_init runs once per process, guarded across threads, before the first handle is
    // made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET) {
        const auto *inet = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(inet->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr &inet6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&inet6))
            return true;
        // An IPv4-mapped IPv6 address keeps the IPv4 address in its last four bytes, so byte 12 is
        // the IPv4 top byte.
        return IN6_IS_ADDR_V4MAPPED(&inet6) && inet6.s6_addr[12] == 127;
    }
    // Any other address family is refused.
    return false;
}

// Whatever a name resolved to, no socket is opened to an address off this computer: the
// endpoint's own rule admits only loopback names, and this holds it even when "localhost"
// is made to point elsewhere.
curl_socket_t openLoopbackSocket(void *, curlsocktype, curl_sockaddr *address)
{
    if (!isLoopback(&address->addr))
        return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the socket from being inherited by a program started while the transfer
    // runs.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t appendBody(char *data, size_t size, size_t count, void *body)
{
    static_cast<QByteArray *>(body)->append(data, static_cast<qsizetype>(size * count));
    // Returning the full count tells libcurl every byte was taken; a smaller value would abort the
    // transfer. The body grows with no size limit.
    return size * count;
}

HeaderList headerList(const HttpRequest &request)
{
    HeaderList list;
    const auto append
        = [&list](const QByteArray &line) { list.reset(curl_slist_append(list.release(), line.constData())); };
    for (const auto &[name, value] : request.headers)
        append(name + ": " + value);
    // libcurl would otherwise hold back a larger body for a "100 Continue" that a plain
    // server never sends, and wait a second for it.
    if (request.method == HttpRequest::Method::Post)
        append("Expect:");
    return list;
}

void configure(CURL *easy, const HttpRequest &request, const std::string &url, curl_slist *headers,
               curl_slist *resolve, std::chrono::milliseconds timeout, QByteArray *body, char *errorBuffer)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openLoopbackSocket);
    if (resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, the empty proxy turns off any proxy, including one set in the
    // environment, and netrc is ignored, so no stored credentials are added to the request.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // NOSIGNAL is set because the transfer runs on a worker thread, where libcurl must not use
    // signals.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // This limit covers the whole transfer, not only the connection.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // POSTFIELDS does not copy the body, so request.body must live until the transfer ends; it
        // does, inside the request the thread owns.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
}

HttpTransportError transportError(CURLcode code, const char *errorBuffer)
{
    const QString description
        = errorBuffer[0] != '\0' ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpTransportError(HttpTransportError::Kind::TimedOut, description);
    // A reply without an HTTP status line: libcurl refuses it as HTTP/0.9 or as weird.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return HttpTransportError(HttpTransportError::Kind::NotHttp, description);
    default:
        return HttpTransportError(HttpTransportError::Kind::Failed, description);
    }
}

// The transfer runs through a multi handle only so that a cancellation can wake the wait
// (curl_multi_wakeup) instead of being noticed at the next progress tick.
HttpResponse perform(const HttpRequest &request, std::chrono::milliseconds timeout, const QStringList &resolve,
                     const CancellationToken &token)
{
    initialiseCurlOnce();
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    // If either handle cannot be made, the call fails as Failed before any request is sent.
    if (!easy || !multi)
        throw HttpTransportError(HttpTransportError::Kind::Failed, QStringLiteral("Could not start an HTTP request"));
    const std::string url = request.url.toString(QUrl::FullyEncoded).toStdString();
    const HeaderList headers = headerList(request);
    HeaderList resolveList;
    for (const QString &entry : resolve)
        resolveList.reset(curl_slist_append(resolveList.release(), entry.toUtf8().constData()));
    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(easy.get(), request, url, headers.get(), resolveList.get(), timeout, &response.body, errorBuffer);

    curl_multi_add_handle(multi.get(), easy.get());
    CURLcode result = CURLE_OK;
    {
        CURLM *const wakeable = multi.get();
        // The registration lives only for this block, so a cancellation after the loop no longer
        // calls curl_multi_wakeup.
        const CancellationRegistration wake = token.onCancel([wakeable] { curl_multi_wakeup(wakeable); });
        int running = 1;
        while (running > 0 && !token.isCancelled()) {
            curl_multi_perform(multi.get(), &running);
            if (running > 0)
                curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        int remaining = 0;
        // When the loop ended on a cancellation before completion, result stays CURLE_OK, but the
        // throwIfCancelled below fires first.
        while (const CURLMsg *message = curl_multi_info_read(multi.get(), &remaining)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());
    // A cancellation wins even over a transfer that has already completed.
    token.throwIfCancelled();
    if (result != CURLE_OK)
        throw transportError(result, errorBuffer);
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // The status is recorded as it is; a 404 or 500 is still a normal return from here.
    response.status = static_cast<int>(status);
    return response;
}

}

PrivateHttpSession::PrivateHttpSession() = default;

PrivateHttpSession::PrivateHttpSession(std::chrono::milliseconds timeoutLimit, QStringList resolveOverrides)
    : m_timeoutLimit(timeoutLimit)
    , m_resolveOverrides(std::move(resolveOverrides))
{
}

QCoro::Task<HttpResponse> PrivateHttpSession::send(HttpRequest request, CancellationToken token) const
{
    // A token that is already cancelled throws here, before any thread is started.
    token.throwIfCancelled();
    const std::chrono::milliseconds timeout
        = m_timeoutLimit ? std::min(request.timeout, *m_timeoutLimit) : request.timeout;
    auto state = std::make_shared<detail::TaskState<HttpResponse>>();
    // Detached: the shared state carries the answer back and keeps what the transfer
    // touches alive, however long the caller's side lasts.
    std::thread([state, request = std::move(request), timeout, resolve = m_resolveOverrides, token] {
        auto transfer = [&] { return perform(request, timeout, resolve, token); };
        detail::runBackgroundJob(*state, transfer, token);
    }).detach();
    co_await state->finished;
    co_return state->takeValue();
}
