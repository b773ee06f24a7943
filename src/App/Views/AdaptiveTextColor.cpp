/*
 * Attaches a helper object to the widget. It is parented to the widget, so it is deleted with it.
 * The helper watches the widget's palette and parent changes and rewrites the widget's text
 * colours from the adaptive colour each time. The colour is resolved against the parent's palette,
 * not the widget's own.
 */
#include "App/Views/AdaptiveTextColor.h"

#include "App/VeltoraColors.h"

#include <QEvent>
#include <QWidget>

namespace {

class TextColorFollower final : public QObject {
public:
    TextColorFollower(QWidget *widget, const AdaptiveColor &color)
        : QObject(widget)
        , m_widget(widget)
        , m_color(color)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        // The window's palette decides light or dark; the widget's own holds the colour set
        // here, which would tip that decision.
        const QWidget *window = m_widget->parentWidget() ? m_widget->parentWidget() : m_widget;
        const QColor color = m_color.resolved(window->palette());
        QPalette palette = m_widget->palette();
        // Returning early when both colours already match keeps setPalette from repeating.
        // Otherwise the PaletteChange that setPalette sends back into this filter would call apply
        // again.
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        m_widget->setPalette(palette);
    }

    QWidget *m_widget;
    AdaptiveColor m_color;
};

}

void AdaptiveTextColor::attach(QWidget *widget, const AdaptiveColor &color)
{
    new TextColorFollower(widget, color);
}
