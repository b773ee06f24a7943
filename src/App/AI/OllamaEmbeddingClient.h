#pragma once

#include "App/AI/EmbeddingProviding.h"
#include "App/AI/PrivateHttpSession.h"

#include <QString>
#include <QUrl>

#include <memory>

class AppPreferences;

// The embedding provider backed by a model on the local Ollama server ("api/embed"). Every
// request that carries text is preceded by the local-only check of that very model, so a
// model that starts to forward requests is refused at the next call.
//
// Models of the "nomic-embed-text" family expect each text to say what it is: documents
// go out after "search_document: ", queries after "search_query: ". The identifier says
// whether that convention is used, so vectors made with and without it never mix.
//
// A plain value without mutable state: share it freely and call it from any thread; it
// may be destroyed while a call runs. Failures are OllamaClientError, CancellationError,
// or what the local-only check passes on. The vectors are not checked here; consumers
// validate them.
class OllamaEmbeddingClient final : public EmbeddingProviding {
public:
    OllamaEmbeddingClient(QUrl endpoint, QString modelName, std::shared_ptr<const PrivateHttpSession> session);

    // The model set under "veltora.embeddingModel", trimmed, with its case kept;
    // "nomic-embed-text" when unset or blank. Read anew on every call.
    static QString configuredModelName(const AppPreferences &preferences);
    static QString configuredModelName();

    const QUrl &endpoint() const { return m_endpoint; }
    const QString &modelName() const { return m_modelName; }
    bool usesPrefixes() const;

    // "ollama/<model as configured>", with "/prefix-v1" when the client uses prefixes.
    QString identifier() const override;

    // The whole list in one request, never split: the caller chooses the batch size.
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts, CancellationToken token) override;
    QCoro::Task<std::optional<std::vector<float>>> embedQuery(QString text, CancellationToken token) override;

private:
    QStringList withPrefix(QStringList texts, QLatin1String prefix) const;

    QUrl m_endpoint;
    QString m_modelName;
    std::shared_ptr<const PrivateHttpSession> m_session;
};
