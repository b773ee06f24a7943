#include "App/AI/OllamaClientError.h"

#include <gtest/gtest.h>

TEST(OllamaClientErrorTest, EachCaseSaysWhatHappenedInOneSentence)
{
    struct Case {
        OllamaClientError error;
        QString description;
    };
    const Case cases[] = {
        {OllamaClientError::unreachable(QStringLiteral("Couldn't connect to server.")),
         QStringLiteral("Ollama is not reachable. Couldn't connect to server.")},
        {OllamaClientError::timedOut(QStringLiteral("nomic-embed-text")),
         QStringLiteral("The local model nomic-embed-text took too long to answer.")},
        {OllamaClientError::timedOut(QString()), QStringLiteral("Ollama took too long to answer.")},
        {OllamaClientError::httpStatus(500, QString()), QStringLiteral("Ollama returned HTTP 500. ")},
        {OllamaClientError::httpStatus(400, QStringLiteral("{\"error\":\"bad input\"}")),
         QStringLiteral("Ollama returned HTTP 400. {\"error\":\"bad input\"}")},
        {OllamaClientError::invalidResponse(QString()), QStringLiteral("Ollama returned an invalid response.")},
        {OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/embed body")),
         QStringLiteral("Ollama returned an invalid response. Undecodable /api/embed body")},
        {OllamaClientError::modelUnavailable(QStringLiteral("llama3.2")),
         QStringLiteral("The local model llama3.2 is not installed in Ollama.")},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(test.error.message(), test.description);
        EXPECT_EQ(errorDescription(test.error), test.description);
    }
}

TEST(OllamaClientErrorTest, ErrorsAreEqualWhenCaseAndPayloadAre)
{
    EXPECT_EQ(OllamaClientError::httpStatus(500, QStringLiteral("x")),
              OllamaClientError::httpStatus(500, QStringLiteral("x")));
    EXPECT_FALSE(OllamaClientError::httpStatus(500, QStringLiteral("x"))
                 == OllamaClientError::httpStatus(502, QStringLiteral("x")));
    EXPECT_FALSE(OllamaClientError::timedOut(QStringLiteral("m"))
                 == OllamaClientError::modelUnavailable(QStringLiteral("m")));
    EXPECT_FALSE(OllamaClientError::invalidResponse(QStringLiteral("a"))
                 == OllamaClientError::invalidResponse(QStringLiteral("b")));
}
