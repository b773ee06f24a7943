/*
 * Resolves the Ollama endpoint from the preferences and builds request URLs under it. current
 * reads the setting on each call and checks it with isLocalEndpoint. When the setting is refused,
 * current returns the fixed loopback default with a warning that quotes the stored text.
 */
#include "App/AI/LocalAIConfiguration.h"

#include "Model/AppPreferences.h"

namespace {

const QString endpointKey = QStringLiteral("veltora.ollamaEndpoint");

}

QUrl LocalAIConfiguration::defaultEndpoint()
{
    return QUrl(QStringLiteral("http://127.0.0.1:11434"));
}

LocalAIConfiguration LocalAIConfiguration::current(const AppPreferences &preferences)
{
    const std::optional<QString> stored = preferences.stringValue(endpointKey);
    if (!stored || stored->trimmed().isEmpty())
        return {defaultEndpoint(), std::nullopt};
    // The stored text itself, untrimmed: a URL with stray spaces is not the one the
    // person meant, so it is reported rather than quietly repaired.
    const QUrl url(*stored, QUrl::StrictMode);
    // StrictMode makes malformed text invalid rather than tolerantly repaired; a valid URL on a
    // remote host falls back with the same warning as an unparsable one.
    if (url.isValid() && isLocalEndpoint(url))
        return {url, std::nullopt};
    return {defaultEndpoint(),
            QLatin1String("Stored Ollama endpoint \"") + *stored + QLatin1String("\" is invalid; using ")
                + defaultEndpoint().toString() + QLatin1String(" instead.")};
}

LocalAIConfiguration LocalAIConfiguration::current()
{
    return current(AppPreferences::defaults());
}

bool LocalAIConfiguration::isLocalEndpoint(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
        || host == QLatin1String("::1") || host == QLatin1String("[::1]");
    // Credentials in the URL are refused even on a loopback host.
    return loopback && url.userName().isEmpty() && url.password().isEmpty();
}

QUrl LocalAIConfiguration::requestUrl(const QUrl &endpoint, QStringView path)
{
    QUrl url = endpoint;
    QString joined = endpoint.path();
    // An endpoint path "/ollama" with path "api/tags" gives "/ollama/api/tags"; an endpoint with
    // an empty path gives "/api/tags".
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path;
    url.setPath(joined);
    return url;
}
