/*
 * Decides for each request a web preview's page makes whether it passes. A few local schemes
 * always pass, file: URLs pass only when they resolve inside the page's folder, and everything
 * else is blocked. The page folder is read and written under a mutex, so setPageFolder and
 * interceptRequest can run on different threads.
 */
#include "EmailRemoteContentBlocker.h"

#include "WebPreviewSchemeHandler.h"

#include "Model/AppPaths.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

namespace {

// The path with links and ".." resolved; empty when nothing exists there.
QString resolved(const QString &path)
{
    // An empty path stays empty rather than resolving against the working directory, so an unset
    // folder matches nothing.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    // The added slash keeps a sibling such as /a/bc from counting as inside /a/b.
    return path == folder || path.startsWith(folder + u'/');
}

}

EmailRemoteContentBlocker::EmailRemoteContentBlocker(FileRequests files, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_files(files)
{
}

void EmailRemoteContentBlocker::setPageFolder(const QString &folder)
{
    const QMutexLocker locker(&m_mutex);
    m_pageFolder = folder;
}

QString EmailRemoteContentBlocker::pageFolder() const
{
    const QMutexLocker locker(&m_mutex);
    return m_pageFolder;
}

void EmailRemoteContentBlocker::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl &url = info.requestUrl();
    // The profile-wide filter lets file: through untouched, and the page's own filter, which knows
    // the folder, judges it.
    if (m_files == FileRequests::leftToThePage && url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
        return;
    if (!allows(url, pageFolder(), AppPaths::dataDirectory()))
        info.block(true);
}

bool EmailRemoteContentBlocker::allows(const QUrl &url, const QString &pageFolder, const QString &dataFolder)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"qrc" || scheme == WebPreviewSchemeHandler::schemeName())
        return true;
    // A file: URL that names a host is refused.
    if (scheme != u"file" || !url.host().isEmpty())
        return false;
    const QString folder = resolved(pageFolder);
    const QString file = resolved(url.toLocalFile());
    if (folder.isEmpty() || file.isEmpty() || file == folder || !isSameOrInside(file, folder))
        return false;
    const QString data = resolved(dataFolder);
    // With the data folder at /u/d, a page folder of /u holds it, so every file request is
    // refused; a page folder of /u/d/x does not hold it, so its files pass.
    return data.isEmpty() || !isSameOrInside(data, folder);
}
