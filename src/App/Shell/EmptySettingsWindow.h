#pragma once

#include <QWidget>

// The Settings window while the index has not opened: a window of the settings window's
// title and size with nothing in it, so that Settings… opens at once. The application puts
// the settings window in its place as soon as the composition root is there; when none can
// be built it stays empty. Escape closes it, as it closes the settings window.
class EmptySettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit EmptySettingsWindow(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
