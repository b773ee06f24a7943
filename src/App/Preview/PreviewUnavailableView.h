#pragma once

#include <QWidget>

class QLabel;

// What a preview shows in its area when it cannot show the document: "Preview unavailable"
// as a heading and the reason below, dark text on white, as the web previews' own error
// page reads.
class PreviewUnavailableView final : public QWidget {
    Q_OBJECT

public:
    static const QString heading;

    explicit PreviewUnavailableView(QWidget *parent = nullptr);

    void setReason(const QString &reason);
    QString reason() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_heading;
    QLabel *m_reason;
};
