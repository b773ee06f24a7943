#include "PreviewPageRequest.h"

#include "ConverterUnavailableError.h"

#include "Model/MaroviError.h"
#include "Support/CancellationError.h"

QCoro::Task<QString> PreviewPageRequest::request(Source source, QString documentPath, CancellationToken token)
{
    for (int attempt = 1;; ++attempt) {
        token.throwIfCancelled();
        // The call stands apart from the co_await: GCC 12 may destroy the temporaries of a
        // co_await expression twice inside a try block.
        try {
            QCoro::Task<QString> ask = source(documentPath, token);
            QString page = co_await std::move(ask);
            co_return page;
        } catch (const CancellationError &) {
            if (token.isCancelled())
                throw;
        }
        // Stopped by someone else: the page is still wanted.
        if (attempt >= maximumAttempts)
            throw MaroviError(QStringLiteral("The formatted preview was stopped before it was ready. Select the "
                                             "document again to retry."));
    }
}

bool PreviewPageRequest::isConverterUnavailable(const std::exception &error)
{
    return dynamic_cast<const ConverterUnavailableError *>(&error) != nullptr;
}
