#pragma once

#include <QLabel>

// A link on one line that opens in the desktop's handler, drawn in the link colour of the
// palette it stands in, and drawn again in the new one when the appearance switches.
class HelpLinkLabel final : public QLabel {
    Q_OBJECT

public:
    HelpLinkLabel(const QString &text, const QString &url, const QString &toolTip, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showLink();

    QString m_text;
    QString m_url;
};
