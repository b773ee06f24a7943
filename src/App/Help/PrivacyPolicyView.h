#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// The privacy notice, read from the Markdown resource that ships with the application so it
// is there without a network: one selectable label per paragraph, "# " and "## " paragraphs
// as headings, everything else as written. Below it, the online version, a mail link to
// support and Done; Escape closes the window too.
class PrivacyPolicyView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize {680, 640};
    static constexpr QSize minimumContentSize {560, 440};
    static constexpr const char *onlinePolicyAddress = "https://marovi.app/privacy";

    explicit PrivacyPolicyView(QWidget *parent = nullptr);
    // The notice read from another file, as tests give it.
    explicit PrivacyPolicyView(QString noticePath, QWidget *parent = nullptr);

    // The notice split at every two consecutive line feeds, empty pieces dropped; the two
    // fallback paragraphs when the file is missing, unreadable or not UTF-8.
    static QStringList paragraphs(const QString &noticePath);
    static QString bundledNoticePath();

private:
    QWidget *paragraphLabel(const QString &paragraph, QWidget *parent);
};
