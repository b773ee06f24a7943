#include "App/Views/Controls/WrappingLabel.h"

#include <algorithm>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    // Expanding, so a layout that centres it still gives it all the width up to its maximum.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize WrappingLabel::sizeHint() const
{
    if (maximumWidth() >= QWIDGETSIZE_MAX)
        return QLabel::sizeHint();
    return QSize(maximumWidth(), heightForWidth(maximumWidth()));
}

int WrappingLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}
