/*
 * Implements the scripted provider: weightVector reads the number after "weight", and embed and
 * embedQuery record their input, wait on the shared release list when told to hold, then fail,
 * answer or answer short as scripted.
 */
#include "ScriptedEmbeddingProvider.h"

#include "App/AI/OllamaClientError.h"

#include <QRegularExpression>

ScriptedEmbeddingProvider::ScriptedEmbeddingProvider(QString identifier)
    : m_identifier(std::move(identifier))
{
}

std::vector<float> ScriptedEmbeddingProvider::weightVector(const QString &text)
{
    static const QRegularExpression weight(QStringLiteral("weight (\\d+)"));
    const QRegularExpressionMatch match = weight.match(text);
    // For "Clause weight 7 of the lease." this gives (1, 7); text without a match gives (1, 0).
    return {1, match.hasMatch() ? match.captured(1).toFloat() : 0};
}

qsizetype ScriptedEmbeddingProvider::embeddedTexts() const
{
    qsizetype count = 0;
    for (const QStringList &call : embedCalls)
        count += call.size();
    return count;
}

QCoro::Task<std::vector<std::vector<float>>> ScriptedEmbeddingProvider::embed(QStringList texts, CancellationToken)
{
    embedCalls.append(texts);
    // Counted after the append, so the first call is number 1, matching the 1-based numbers in
    // failingEmbedCalls and shortEmbedCalls.
    const qsizetype call = embedCalls.size();
    // The release outlives the provider's own fields only through this copy.
    const std::shared_ptr<CoroutineWaitList> release = m_release;
    if (holdEmbed) {
        ++callsRunning;
        co_await *release;
        --callsRunning;
    }
    // Checked after the hold, so a held call that is scripted to fail fails only once released.
    if (failingEmbedCalls.contains(call))
        throw OllamaClientError::unreachable(QStringLiteral("Connection refused"));
    std::vector<std::vector<float>> vectors;
    for (const QString &text : texts)
        vectors.push_back(passageVector(text));
    if (shortEmbedCalls.contains(call))
        vectors.pop_back();
    co_return vectors;
}

QCoro::Task<std::optional<std::vector<float>>> ScriptedEmbeddingProvider::embedQuery(QString text, CancellationToken)
{
    queries.append(text);
    const std::shared_ptr<CoroutineWaitList> release = m_release;
    if (holdQuery) {
        ++callsRunning;
        co_await *release;
        --callsRunning;
    }
    // A set queryError wins over queryVector.
    if (queryError)
        std::rethrow_exception(queryError);
    // A copy: QCoro moves from an lvalue that is co_returned, which would empty the script.
    std::optional<std::vector<float>> vector = queryVector;
    co_return vector;
}
