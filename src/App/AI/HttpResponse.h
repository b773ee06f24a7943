#pragma once

#include <QByteArray>

// What the server answered, whatever the status: a redirect is an answer too.
struct HttpResponse {
    int status = 0;
    QByteArray body;
};
