#pragma once

#include "App/VeltoraColors.h"

#include <QLabel>

#include <optional>

// A symbol of the help window in one colour, drawn again when the appearance switches:
// the given adaptive colour, or the palette's window text without one.
class HelpSymbolLabel final : public QLabel {
    Q_OBJECT

public:
    HelpSymbolLabel(const QString &symbol, int side, std::optional<AdaptiveColor> color, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSymbol();

    QString m_symbol;
    int m_side;
    std::optional<AdaptiveColor> m_color;
};
