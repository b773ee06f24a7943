#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What a main window shows when the index could not be opened: "Marovi could not open its
// index", the reason, the database's path (both selectable, to copy into a report) and the
// three ways on: "Try Again", "Show Data Folder" and "Quit". The view only announces the
// buttons; the window decides what they do.
class StartupFailureView final : public QWidget {
    Q_OBJECT

public:
    static const QString title;
    static constexpr int margin = 28;
    static constexpr int spacing = 16;
    static constexpr int minimumStackWidth = 520;
    static constexpr int maximumStackWidth = 720;

    explicit StartupFailureView(const QString &databasePath, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

signals:
    void tryAgainRequested();
    void showDataFolderRequested();
    void quitRequested();

private:
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_path;
};
