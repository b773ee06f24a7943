#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>

// One request of the private HTTP session: a GET without a body, or a POST with one.
struct HttpRequest {
    enum class Method { Get, Post };

    QUrl url;
    Method method = Method::Get;
    // Name and value of each header beyond the client's own.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The whole exchange, connecting included, must end within it; every caller sets its own.
    std::chrono::milliseconds timeout{0};
};
