#pragma once

#include <QMutex>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class QUrl;

// The request filter of a web preview: it denies every request but those a shown page may
// make without reaching beyond the computer or beyond its own files. data: and qrc: and the
// engine's own scheme pass; file: passes only inside the shown page's own folder, and never
// when that folder is the data folder or holds it (the database, logs and recognised pages
// live there). Everything else — http, https, ws, wss, ftp, blob, any scheme — is blocked.
class EmailRemoteContentBlocker final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    // Which file: requests the filter itself judges. A page's filter knows its page folder; the
    // profile's, which stands behind every page's, lets file: through to the page's filter.
    enum class FileRequests { pageFolderOnly, leftToThePage };

    explicit EmailRemoteContentBlocker(FileRequests files = FileRequests::pageFolderOnly, QObject *parent = nullptr);

    // The folder whose files the shown page may read; empty for none.
    void setPageFolder(const QString &folder);
    QString pageFolder() const;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Whether a request for url passes while the page of pageFolder shows, dataFolder being
    // the application's data folder. Paths are compared after resolving links and "..".
    static bool allows(const QUrl &url, const QString &pageFolder, const QString &dataFolder);

private:
    const FileRequests m_files;
    mutable QMutex m_mutex;
    QString m_pageFolder;
};
