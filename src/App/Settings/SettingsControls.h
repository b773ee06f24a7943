#pragma once

#include "App/VeltoraColors.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// A system symbol drawn in one adaptive colour at a fixed side, centred in a box of the
// given width (its side when none). Decoration: assistive technology skips it.
class SettingsSymbol final : public QWidget {
    Q_OBJECT

public:
    SettingsSymbol(const QString &symbol, int side, const AdaptiveColor &color, int boxWidth = 0,
                   QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    int m_boxWidth;
    AdaptiveColor m_color;
};

// A note under a page's controls: plain text, 12 points, in the secondary colour, wrapped.
QLabel *makeSettingsNote(const QString &text, QWidget *parent);

// A setting's title (13 points, medium) over its detail (12 points, secondary colour),
// 3 points apart; the detail wraps onto further lines rather than being cut short.
class SettingLabel final : public QWidget {
    Q_OBJECT

public:
    SettingLabel(const QString &title, const QString &detail, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    void setDetail(const QString &detail);

private:
    QLabel *m_title;
    QLabel *m_detail;
};

// One group of a page's rows: a heading with its symbol (12 points, semibold, secondary
// colour), then the content, 12 points apart, padded 14, on the elevated card background
// in a rounded rectangle of radius 10 with a one-point soft outline.
class SettingsCard final : public QFrame {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;

    SettingsCard(const QString &title, const QString &systemImage, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_content; }
    QLabel *heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_heading;
    QVBoxLayout *m_content;
};

// A setting's label with one push button at its trailing end, 16 points apart. The
// button's text is drawn in the tint when the action is destructive, otherwise in the
// heading colour.
class SettingsActionRow final : public QWidget {
    Q_OBJECT

public:
    SettingsActionRow(const QString &title, const QString &subtitle, const QString &buttonTitle,
                      const AdaptiveColor &tint, bool isDestructive, QWidget *parent = nullptr);

    SettingLabel *label() const { return m_label; }
    QPushButton *button() const { return m_button; }

signals:
    void triggered();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTint();

    SettingLabel *m_label;
    QPushButton *m_button;
    AdaptiveColor m_tint;
};

// A horizontal rule in the soft stroke colour, between a card's rows.
class SettingsDivider final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
