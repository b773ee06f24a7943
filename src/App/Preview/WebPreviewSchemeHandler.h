#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the pages too large to load as text (the engine takes at most 2 MB that way) under
// the engine's own scheme, each at an address nobody can guess, for as long as its preview
// shows it. Any other address of the scheme fails.
class WebPreviewSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    static QString schemeName();
    // Registers the scheme; before the QApplication exists.
    static void registerScheme();
    static bool isRegistered();

    explicit WebPreviewSchemeHandler(QObject *parent = nullptr);

    // The address that serves html until remove.
    QUrl add(const QByteArray &html);
    void remove(const QUrl &address);
    qsizetype servedPageCount() const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_pages;
};
