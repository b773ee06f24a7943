#pragma once

#include "App/Views/Controls/StyledButton.h"

// One filter row of the sidebar: the filter's symbol, its title and, when anything matches,
// the number of matching results in a capsule. The row is checked while its filter is the
// current one; it never unchecks itself, the sidebar sets the check from the filter.
class SidebarRow final : public StyledButton {
    Q_OBJECT
    Q_PROPERTY(qint64 count READ count WRITE setCount NOTIFY countChanged)

public:
    static constexpr qreal cornerRadius = 8;

    SidebarRow(const QString &title, const QString &systemImage, QWidget *parent = nullptr);

    QString title() const { return text(); }
    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    // The capsule's text; empty when nothing matches and no capsule shows.
    QString countText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width at which the title shows whole beside a capsule of up to four digits,
    // whatever the count is now, so that the column's width need not follow every count.
    int roomyWidth() const;
    // The title as the row draws it at its present width: shortened at its end when the
    // room is short.
    QString shownTitle() const;

signals:
    void countChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QFont titleFont() const;
    QFont countFont() const;
    qreal widthFor(const QString &capsuleText) const;
    QRectF capsuleRect() const;
    QRectF titleRect() const;
    void updateHint();

    QString m_systemImage;
    qint64 m_count = 0;
};
