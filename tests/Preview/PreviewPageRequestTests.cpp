/*
 * Tests PreviewPageRequest::request by giving it a scripted source and checking how it handles
 * cancellation and failure. Each Script lists the answers the source gives in turn, counts how
 * often it is asked, and owns the CancellationSource whose token goes to the request. outcome()
 * turns every way a request can end into a string, so that table rows can compare them: the page
 * itself, "cancelled" for a CancellationError, or the message of a MaroviError. The rows show that
 * a cancellation the asker did not cause leads to another ask, up to four asks in all, while the
 * asker's own cancellation ends the wait.
 */
#include "App/Preview/PreviewPageRequest.h"
#include "Model/MaroviError.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Answer { page, stoppedElsewhere, stoppedByTheAsker, error };

struct Script {
    QList<Answer> answers;
    int asks = 0;
    CancellationSource asker;
};

QCoro::Task<QString> answer(std::shared_ptr<Script> script, QString path)
{
    // Past the end of the scripted answers the source keeps answering with a page, so a row needs
    // to list only the answers before its first page.
    const Answer next = script->answers.value(script->asks, Answer::page);
    ++script->asks;
    switch (next) {
    case Answer::page:
        co_return path + QStringLiteral(".html");
    case Answer::stoppedByTheAsker:
        // The asker's source is cancelled before the throw, so the request sees its own token
        // cancelled when the CancellationError reaches it. That is the only difference from
        // stoppedElsewhere.
        script->asker.cancel();
        throw CancellationError();
    case Answer::stoppedElsewhere:
        throw CancellationError();
    case Answer::error:
        throw MaroviError(QStringLiteral("The converter failed."));
    }
    // Not reached, since every case of the switch returns or throws. It gives the coroutine a
    // return on every path.
    co_return QString();
}

QCoro::Task<QString> outcome(std::shared_ptr<Script> script)
{
    // The source ignores the token it is handed, so only the script decides whether an ask is
    // stopped.
    PreviewPageRequest::Source source = [script](QString path, CancellationToken) {
        return answer(script, std::move(path));
    };
    const QString path = QStringLiteral("/docs/a.docx");
    const CancellationToken token = script->asker.token();
    // The try also covers building the request, so any exception it throws there is turned into a
    // string as well.
    try {
        QCoro::Task<QString> request = PreviewPageRequest::request(std::move(source), path, token);
        QString page = co_await std::move(request);
        co_return page;
    } catch (const CancellationError &) {
        co_return QStringLiteral("cancelled");
    } catch (const MaroviError &error) {
        co_return error.message();
    }
}

TEST(PreviewPageRequestTest, OnlyTheAskersOwnCancellationEndsTheWaitSilently)
{
    using enum Answer;
    const QString stopped = QStringLiteral(
        "The formatted preview was stopped before it was ready. Select the document again to retry.");
    // Each row gives the expected string from outcome() and how many times the source must have
    // been asked. In "stopped elsewhere every time" a fifth answer would be a page, but the
    // request stops after four asks and reports the stopped message as a MaroviError.
    const struct {
        const char *name;
        QList<Answer> answers;
        QString outcome;
        int asks;
    } rows[] = {
        {"a page at once", {page}, QStringLiteral("/docs/a.docx.html"), 1},
        {"stopped by someone else, then a page", {stoppedElsewhere, page}, QStringLiteral("/docs/a.docx.html"), 2},
        {"stopped elsewhere three times, then a page", {stoppedElsewhere, stoppedElsewhere, stoppedElsewhere, page},
         QStringLiteral("/docs/a.docx.html"), 4},
        {"stopped by the asker", {stoppedByTheAsker, page}, QStringLiteral("cancelled"), 1},
        {"stopped elsewhere, then by the asker", {stoppedElsewhere, stoppedByTheAsker}, QStringLiteral("cancelled"), 2},
        {"stopped elsewhere every time", {stoppedElsewhere, stoppedElsewhere, stoppedElsewhere, stoppedElsewhere, page},
         stopped, 4},
        {"a failure", {error, page}, QStringLiteral("The converter failed."), 1},
    };
    for (const auto &row : rows) {
        // Each row gets a fresh script, so ask counts and cancellation never carry over from one
        // row to the next.
        auto script = std::make_shared<Script>();
        script->answers = row.answers;
        EXPECT_EQ(awaitInEventLoop(outcome(script)), row.outcome) << row.name;
        EXPECT_EQ(script->asks, row.asks) << row.name;
    }
}

TEST(PreviewPageRequestTest, AnAskerCancelledBeforehandAsksNothing)
{
    auto script = std::make_shared<Script>();
    // Cancelled before the request starts, so the request must fail as cancelled without calling
    // the source at all.
    script->asker.cancel();
    EXPECT_EQ(awaitInEventLoop(outcome(script)), QStringLiteral("cancelled"));
    EXPECT_EQ(script->asks, 0);
}

}
