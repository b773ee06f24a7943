#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>

// How a formatted preview asks its cache for the page of a document.
namespace PreviewPageRequest {

// Gives the path of the document's page (an HTML or PDF file in the cache), made first when
// it is not there yet. token is the asking view's own: cancelling it ends the view's wait.
using Source = std::function<QCoro::Task<QString>(QString documentPath, CancellationToken token)>;

// Asks source for the page until it gives one or fails. A cancellation that token did not
// ask for (a conversion that another view started and gave up, or one a cleared cache
// stopped) is not the view's to keep quiet about: it asks again, at most maximumAttempts
// times in all, and after that fails with a sentence of its own. Only the view's own
// cancellation comes back as the cancellation it is.
QCoro::Task<QString> request(Source source, QString documentPath, CancellationToken token);

inline constexpr int maximumAttempts = 4;

// Whether error says that no converter can run on this computer at all (none installed, or
// no network-free place to run it), rather than that this document failed to convert.
bool isConverterUnavailable(const std::exception &error);

}
