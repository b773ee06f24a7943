#pragma once

#include <QString>
#include <QUrl>

#include <variant>

// The page a web preview shows for a file, as its configuration's loader produces it.
struct WebPreviewContent {
    // HTML text, loaded without a base URL, so a relative reference in it leads nowhere.
    struct Html {
        QString text;
    };
    // An HTML file; the page may read what lies beside it in its folder, and nothing else.
    struct FileURL {
        QUrl url;
    };

    std::variant<Html, FileURL> value;

    static WebPreviewContent html(QString text) { return {Html {std::move(text)}}; }
    static WebPreviewContent fileURL(QUrl url) { return {FileURL {std::move(url)}}; }
};
