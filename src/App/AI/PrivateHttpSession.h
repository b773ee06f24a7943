#pragma once

#include "App/AI/HttpRequest.h"
#include "App/AI/HttpResponse.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <chrono>
#include <optional>

// The one way the local-model path speaks HTTP (libcurl). It keeps nothing between
// requests: no cookies, no cache, no stored or .netrc credentials, no proxy (a proxy from
// the environment would carry text off the computer); it never follows a redirect, so the
// redirect's own 3xx answer is the result; only http and https are spoken; and no
// connection is opened to an address that is not a loopback address, whatever a name
// resolved to.
//
// Each request runs on a thread of its own rather than on BlockingIOExecutor: a request
// may wait up to its time-out (30 seconds for an embedding), and the executor's two
// threads must stay free for the short work that start-up and search need. A thread per
// request is cheap beside a model's answer, and lets the wait be a plain blocking libcurl
// transfer that a cancellation wakes at once.
//
// Stateless and safe to share: any number of requests may run at the same time.
class PrivateHttpSession {
public:
    PrivateHttpSession();
    // Every request's time-out shortened to at most timeoutLimit. Tests use it to reach a
    // time-out without waiting for the designed one; the application's session has none.
    // resolveOverrides ("host:port:address", as libcurl takes them) stand in for the
    // system's name resolution, for tests that point a loopback name elsewhere.
    explicit PrivateHttpSession(std::chrono::milliseconds timeoutLimit, QStringList resolveOverrides = {});

    // Sends request and resumes the caller on its own thread with the answer, whatever its
    // status. Throws HttpTransportError when no HTTP answer came, and CancellationError when
    // token is cancelled, before the request or while it runs (the transfer stops at once).
    QCoro::Task<HttpResponse> send(HttpRequest request, CancellationToken token) const;

private:
    std::optional<std::chrono::milliseconds> m_timeoutLimit;
    QStringList m_resolveOverrides;
};
