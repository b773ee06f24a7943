/*
 * Checks the JSON wire form of the worker's events and requests: how each is encoded, what
 * decoding accepts, and what it refuses with JsonDecodingError. decodedEvent and decodedRequest
 * parse text through JsonCoding and convert it to the type in one step, so malformed syntax and a
 * wrong shape both surface as the same exception. Events travel one per line, so encoding must
 * escape every line break; requests carry file URLs that must come back as the same local paths.
 */
#include "Extractors/ExtractionWorkerEvent.h"
#include "Extractors/ExtractionWorkerRequest.h"
#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

using ExtractionWorker::Event;
using ExtractionWorker::Request;

namespace {

// Parses and converts in one call, so bad syntax and a bad shape both throw from here.
Event decodedEvent(const std::string &text)
{
    return JsonCoding::parse(text, QStringLiteral("an extraction worker event")).get<Event>();
}

Request decodedRequest(const std::string &text)
{
    return JsonCoding::parse(text, QStringLiteral("an extraction request")).get<Request>();
}

TEST(ExtractionWorkerEventTest, EachKindTravelsAsOneLineWithOnlyItsOwnKey)
{
    // The text holds a line feed, a carriage return and a NUL, all of which must come out escaped
    // on the single line.
    const IndexedPageText page {
        .page = 0, .totalPages = 1, .text = QStringLiteral("line one\nline two\r\u0000end"), .complete = true};
    const OCRProgress progress {.fileName = QStringLiteral("scan.pdf"), .completedPages = 1, .totalPages = 3};
    const ExtractedDocument result {.text = QStringLiteral("Text"),
                                    .parserVersion = QStringLiteral("plaintext-v2"),
                                    .diagnostics = {},
                                    .needsDeepOCR = false,
                                    .ocrCheckpoint = {},
                                    .pageMap = {}};
    // Each case sets one field and names the single key its JSON object must hold.
    const struct {
        Event event;
        const char *key;
    } cases[] = {
        {Event {.page = page, .progress = {}, .result = {}, .error = {}, .waiting = {}}, "page"},
        {Event {.page = {}, .progress = progress, .result = {}, .error = {}, .waiting = {}}, "progress"},
        {Event {.page = {}, .progress = {}, .result = result, .error = {}, .waiting = {}}, "result"},
        {Event {.page = {}, .progress = {}, .result = {}, .error = QStringLiteral("Unable to open PDF\n"), .waiting = {}},
         "error"},
        {Event {.page = {}, .progress = {}, .result = {}, .error = {}, .waiting = true}, "waiting"},
    };
    for (const auto &testCase : cases) {
        const std::string line = nlohmann::json(testCase.event).dump();
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a raw line feed would split the event";
        const nlohmann::json object = nlohmann::json::parse(line);
        // Unset optional fields are left out entirely, so the object holds exactly one key.
        ASSERT_EQ(object.size(), 1u);
        EXPECT_TRUE(object.contains(testCase.key));
        // Round trip: decoding the line gives back an equal event.
        EXPECT_EQ(decodedEvent(line), testCase.event);
    }
    EXPECT_FALSE(nlohmann::json(Event {.page = {}, .progress = {}, .result = result, .error = {}, .waiting = {}})["result"]
                     .contains("ocrCheckpoint"))
        << "an absent checkpoint is left out";
}

TEST(ExtractionWorkerEventTest, ReadsNullAsAbsentIgnoresUnknownKeysAndAcceptsSeveralFields)
{
    // Null counts as absent and the unknown extra key is skipped, so this decodes to an empty
    // event, as {} does.
    EXPECT_EQ(decodedEvent(R"({"page":null,"progress":null,"result":null,"error":null,"extra":[1,2]})"), Event {});
    EXPECT_EQ(decodedEvent("{}"), Event {});

    // Decoding does not enforce one key per event: error and progress both come through, and
    // progress ignores its unknown later field.
    const Event both = decodedEvent(
        R"({"error":"Failed","progress":{"fileName":"a.pdf","completedPages":1,"totalPages":2,"later":true}})");
    EXPECT_EQ(both.error, QStringLiteral("Failed"));
    EXPECT_EQ(both.progress, (OCRProgress {QStringLiteral("a.pdf"), 1, 2}));
    EXPECT_FALSE(both.page);
}

TEST(ExtractionWorkerEventTest, RefusesIncompleteOrMistypedRecords)
{
    // A page without complete, a page number given as a string, progress missing totalPages, a
    // result with text only, a non-string error, an array instead of an object, and empty input.
    for (const char *text : {
             R"({"page":{"page":0,"totalPages":1,"text":"x"}})",
             R"({"page":{"page":"0","totalPages":1,"text":"x","complete":true}})",
             R"({"progress":{"fileName":"a.pdf","completedPages":1}})",
             R"({"result":{"text":"x"}})",
             R"({"error":5})",
             R"([])",
             "",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodedEvent(text), JsonDecodingError);
    }
}

TEST(ExtractionWorkerRequestTest, FileURLsTravelPercentEncodedAndArriveUnchanged)
{
    // The path holds a space, non-ASCII letters, a # and a %, each of which a URL must encode.
    const Request request {
        .source = QUrl::fromLocalFile(QStringLiteral("/home/ana/Court papers/Résumé #2 100%.pdf")),
        .deep = true,
        .checkpointRoot = QUrl::fromLocalFile(QStringLiteral("/home/ana/.local/share/Veltora/OCRCheckpoints")),
    };
    const std::string text = nlohmann::json(request).dump();

    const nlohmann::json object = nlohmann::json::parse(text);
    // Space travels as %20, each é as its two UTF-8 bytes, # as %23 and % as %25.
    EXPECT_EQ(object.at("source"), "file:///home/ana/Court%20papers/R%C3%A9sum%C3%A9%20%232%20100%25.pdf");
    EXPECT_EQ(object.at("deep"), true);
    // sourceBookmark is optional and left out when unset.
    EXPECT_FALSE(object.contains("sourceBookmark"));
    const Request decoded = decodedRequest(text);
    EXPECT_EQ(decoded, request);
    EXPECT_EQ(decoded.source.toLocalFile(), QStringLiteral("/home/ana/Court papers/Résumé #2 100%.pdf"));
}

// A request that would keep its worker says so; every other travels as it always did, so a
// worker that knows nothing of keeping reads it unchanged.
TEST(ExtractionWorkerRequestTest, OnlyARequestThatKeepsItsWorkerSaysSo)
{
    Request request {
        .source = QUrl::fromLocalFile(QStringLiteral("/a.txt")),
        .deep = false,
        .checkpointRoot = QUrl::fromLocalFile(QStringLiteral("/c")),
        .keep = false,
    };
    // With keep false the key is absent, and the remaining keys come out in alphabetical order, as
    // nlohmann::json orders object keys by default.
    EXPECT_EQ(nlohmann::json(request).dump(), R"({"checkpointRoot":"file:///c","deep":false,"source":"file:///a.txt"})");
    request.keep = true;
    EXPECT_EQ(nlohmann::json::parse(nlohmann::json(request).dump()).at("keep"), true);
    EXPECT_EQ(decodedRequest(nlohmann::json(request).dump()), request);
    // keep must be a boolean; 1 is refused rather than read as true.
    EXPECT_THROW(decodedRequest(R"({"source":"file:///a.txt","deep":false,"checkpointRoot":"file:///c","keep":1})"),
                 JsonDecodingError);
}

TEST(ExtractionWorkerRequestTest, RefusesWhatIsNoAbsoluteFileURLOrMissesAField)
{
    // A bare path, a non-file scheme, a relative file URL, a missing deep, a deep given as a
    // string, and a missing checkpointRoot.
    for (const char *text : {
             R"({"source":"/plain/path.pdf","deep":false,"checkpointRoot":"file:///tmp/c"})",
             R"({"source":"https://example.invalid/a.pdf","deep":false,"checkpointRoot":"file:///tmp/c"})",
             R"({"source":"file:relative.pdf","deep":false,"checkpointRoot":"file:///tmp/c"})",
             R"({"source":"file:///a.pdf","checkpointRoot":"file:///tmp/c"})",
             R"({"source":"file:///a.pdf","deep":"yes","checkpointRoot":"file:///tmp/c"})",
             R"({"source":"file:///a.pdf","deep":false})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodedRequest(text), JsonDecodingError);
    }
    // A null sourceBookmark reads as absent, so the request still decodes.
    EXPECT_EQ(
        decodedRequest(R"({"source":"file:///a.pdf","deep":false,"checkpointRoot":"file:///c","sourceBookmark":null})")
            .source.toLocalFile(),
        QStringLiteral("/a.pdf"));
}

}
