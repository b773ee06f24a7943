#include "App/Views/Controls/ViewAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace {

const char *const markProperty = "maroviAccessibility";

enum class Mark {
    heading = 1,
    hidden,
    combined,
};

class MarkedWidget final : public QAccessibleWidget {
public:
    MarkedWidget(QWidget *widget, Mark mark)
        : QAccessibleWidget(widget, roleFor(mark))
        , m_mark(mark)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                text = label->text();
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_mark == Mark::hidden)
            state.invisible = true;
        return state;
    }

    int childCount() const override { return m_mark == Mark::combined || m_mark == Mark::hidden ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        return childCount() == 0 ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return childCount() == 0 ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    static QAccessible::Role roleFor(Mark mark)
    {
        switch (mark) {
        case Mark::heading:
            return QAccessible::Heading;
        case Mark::hidden:
            return QAccessible::NoRole;
        case Mark::combined:
            return QAccessible::StaticText;
        }
        return QAccessible::NoRole;
    }

    Mark m_mark;
};

QAccessibleInterface *markedWidgets(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const int mark = widget->property(markProperty).toInt();
    if (mark == 0)
        return nullptr;
    return new MarkedWidget(widget, Mark(mark));
}

void markWidget(QWidget *widget, Mark mark)
{
    static const bool installed = [] {
        QAccessible::installFactory(markedWidgets);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(markProperty, int(mark));
}

}

namespace ViewAccessibility {

void markHeading(QWidget *widget)
{
    markWidget(widget, Mark::heading);
}

void hide(QWidget *widget)
{
    markWidget(widget, Mark::hidden);
}

void combineChildren(QWidget *widget)
{
    markWidget(widget, Mark::combined);
}

}
