#pragma once

#include <QWidget>

class QLabel;
class WrappingLabel;

// The placeholder shown where content is absent: a large document-search symbol in a fixed
// blue, a headline and a short explanation, centred in all the space given. Each caller
// gives its own texts. Assistive technology reads it as one element: the headline as its
// name, the explanation as its description.
class DesktopEmptyStateView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY subtitleChanged)

public:
    static constexpr int subtitleMaximumWidth = 420;
    static QColor symbolColor();

    DesktopEmptyStateView(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);

signals:
    void titleChanged();
    void subtitleChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSymbol();
    void showSubtitleColor();

    QString m_title;
    QString m_subtitle;
    QLabel *m_symbol;
    QLabel *m_titleLabel;
    WrappingLabel *m_subtitleLabel;
};
