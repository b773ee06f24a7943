/*
 * Serves HTML kept in memory under the preview scheme. add stores the bytes under a fresh random
 * name and returns an address whose path is that name, and remove drops the entry. requestStarted
 * looks up the request's path and replies with the stored bytes. Every access to m_pages takes
 * m_mutex.
 */
#include "WebPreviewSchemeHandler.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

QString WebPreviewSchemeHandler::schemeName()
{
    return QStringLiteral("veltora-preview");
}

void WebPreviewSchemeHandler::registerScheme()
{
    // Returns early on repeat calls, so the scheme is registered once.
    if (isRegistered())
        return;
    QWebEngineUrlScheme scheme(schemeName().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // An opaque origin of its own: the page reaches no other page, no file and no other address of
    // the scheme.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool WebPreviewSchemeHandler::isRegistered()
{
    // schemeByName gives a scheme with an empty name for an unknown one, so equal names mean the
    // scheme is registered.
    return QWebEngineUrlScheme::schemeByName(schemeName().toLatin1()).name() == schemeName().toLatin1();
}

WebPreviewSchemeHandler::WebPreviewSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

QUrl WebPreviewSchemeHandler::add(const QByteArray &html)
{
    // A new UUID on each call, so adding the same HTML twice gives two addresses, and removing one
    // leaves the other served.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        const QMutexLocker locker(&m_mutex);
        m_pages.insert(name, html);
    }
    QUrl address;
    address.setScheme(schemeName());
    address.setPath(name);
    return address;
}

void WebPreviewSchemeHandler::remove(const QUrl &address)
{
    const QMutexLocker locker(&m_mutex);
    m_pages.remove(address.path());
}

qsizetype WebPreviewSchemeHandler::servedPageCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_pages.size();
}

void WebPreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    QByteArray html;
    bool found = false;
    {
        const QMutexLocker locker(&m_mutex);
        const auto page = m_pages.constFind(job->requestUrl().path());
        // Only a GET for a stored name succeeds; a removed page, an unknown path or another method
        // fails with UrlNotFound below.
        found = page != m_pages.cend() && job->requestMethod() == "GET";
        if (found)
            html = *page;
    }
    if (!found) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Parented to the job, so the buffer is freed with the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(html);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}
