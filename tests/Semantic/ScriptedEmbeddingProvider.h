#pragma once

#include "App/AI/EmbeddingProviding.h"
#include "Support/CoroutineWaitList.h"

#include <QList>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>

// An in-process provider whose answers the test writes: by default a passage's vector
// is (1, w) for the number w after "weight" in its text, so a higher weight is closer to
// the default query vector (0, 1). It can fail, hold a call until released (ignoring
// cancellation, as the worst provider would), or answer short, and it records every call.
class ScriptedEmbeddingProvider : public EmbeddingProviding {
public:
    explicit ScriptedEmbeddingProvider(QString identifier = QStringLiteral("scripted/weights-v1"));

    QString identifier() const override { return m_identifier; }
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts, CancellationToken token) override;
    QCoro::Task<std::optional<std::vector<float>>> embedQuery(QString text, CancellationToken token) override;

    static std::vector<float> weightVector(const QString &text);

    // ---- Script ----
    std::function<std::vector<float>(const QString &text)> passageVector = &weightVector;
    std::optional<std::vector<float>> queryVector = std::vector<float>{0, 1};
    std::exception_ptr queryError;
    // 1-based numbers of embed calls that fail, or that answer one vector short.
    QSet<qsizetype> failingEmbedCalls;
    QSet<qsizetype> shortEmbedCalls;
    bool holdQuery = false;
    bool holdEmbed = false;
    // Ends every held call.
    void release() { m_release->complete(); }

    // ---- Record ----
    QStringList queries;
    QList<QStringList> embedCalls;
    qsizetype callsRunning = 0;
    qsizetype embeddedTexts() const;

private:
    QString m_identifier;
    std::shared_ptr<CoroutineWaitList> m_release = std::make_shared<CoroutineWaitList>();
};
