#pragma once

#include <QMessageBox>

// The About box: the application's name, version and build, its one-line description and
// the notice. It is QMessageBox::about's box, opened without a nested event loop.
class AboutDialog final : public QMessageBox {
    Q_OBJECT

public:
    static const QString credit;
    static const QString notice;

    explicit AboutDialog(QWidget *parent = nullptr);

    // The version and the build number the build was configured with.
    static QString version();
    static QString build();

    // Opens a box over parent's window that deletes itself once closed.
    static AboutDialog *openOver(QWidget *parent);
};
