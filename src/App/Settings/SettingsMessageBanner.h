#pragma once

#include <QWidget>

class AppPreferences;
class PlainSymbolButton;
class QLabel;

// The settings window's one message: the outcome of the last action, across the full
// width under the page header, with a button that dismisses it.
class SettingsMessageBanner final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsMessageBanner(AppPreferences &preferences, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
};
