#pragma once

#include <QLabel>

// One line of text that, when it does not fit, leaves out its middle ("/Users/…/Reports"),
// with the whole text as its tooltip and accessible name.
class MiddleElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(const QString &text, QWidget *parent = nullptr);

    const QString &fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
