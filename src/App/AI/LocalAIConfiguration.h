#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

class AppPreferences;

// Where the local Ollama server is. Every request of the local-model path goes to a
// loopback address only, so no text can leave the computer through a changed setting.
struct LocalAIConfiguration {
    // The server; request paths are appended to it.
    QUrl endpoint;
    // Present only when a stored endpoint was refused and the default stands in for it.
    std::optional<QString> endpointWarning;

    friend bool operator==(const LocalAIConfiguration &, const LocalAIConfiguration &) = default;

    // Plain HTTP on the IPv4 loopback address, port 11434, no path.
    static QUrl defaultEndpoint();

    // Read anew from "veltora.ollamaEndpoint" on every call, so a changed setting counts
    // from the next call. An unset or blank setting gives the default endpoint; one that
    // is no URL or not local gives the default endpoint with a warning quoting it.
    static LocalAIConfiguration current(const AppPreferences &preferences);
    static LocalAIConfiguration current();

    // True for an http or https URL on 127.0.0.1, localhost or ::1 (either case) without a
    // user name or password; port and path are not examined.
    static bool isLocalEndpoint(const QUrl &url);

    // endpoint with path appended as path components: an endpoint with a path keeps it.
    static QUrl requestUrl(const QUrl &endpoint, QStringView path);
};
