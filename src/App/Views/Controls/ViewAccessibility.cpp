#include "App/Views/Controls/ViewAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace {

enum class Mark {
    heading = 1,
    hidden,
    combined,
};

// The marked widgets, by address. Qt asks the factory about every object that gains focus or
// changes, the web engine's own items among them, whose types its library keeps to itself: the
// factory looks the address up and touches only widgets it marked, never an object it does not
// know. Main thread only, as all widgets.
QHash<const QObject *, Mark> &marks()
{
    static QHash<const QObject *, Mark> marked;
    return marked;
}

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
    const auto found = marks().constFind(object);
    if (found == marks().cend())
        return nullptr;
    return new MarkedWidget(static_cast<QWidget *>(object), *found);
}

void markWidget(QWidget *widget, Mark mark)
{
    static const bool installed = [] {
        QAccessible::installFactory(markedWidgets);
        return true;
    }();
    Q_UNUSED(installed);
    if (!marks().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [](QObject *gone) { marks().remove(gone); });
    marks().insert(widget, mark);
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
