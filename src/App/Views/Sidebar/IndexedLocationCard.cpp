/*
 * Shows one indexed location as a painted rounded card. A blue symbol sits beside a name button
 * over a path label of up to two lines, with a remove button on the right. Clicks on the name and
 * the remove button are forwarded as the card's selectRequested and removeRequested signals. The
 * path label reports height for width, so the card grows when the path wraps.
 */
#include "App/Views/Sidebar/IndexedLocationCard.h"

#include "App/Search/SidebarFilter.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/StyledButton.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The location symbols' fixed blue.
const QColor symbolBlue = QColor::fromRgbF(0.24f, 0.55f, 0.84f);

// The location's name as a borderless button on one line, cut short with an ellipsis.
class LocationNameButton final : public StyledButton {
public:
    explicit LocationNameButton(const QString &name, QWidget *parent)
        : StyledButton(name, parent)
    {
        // An ignored horizontal policy lets the layout give any width; paintEvent elides the name
        // to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(nameFont());
        // Text size rounded up, plus a focus margin on every side for the ring.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())))
            + QSize(2 * focusMargin, 2 * focusMargin);
    }
    // Zero minimum width lets the card shrink, leaving the name elided.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF area = shapeRect();
        painter.setFont(nameFont());
        painter.setPen(VeltoraColors::textPrimary.resolved(palette()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         ControlFonts::fittedText(nameFont(), text(), area.width()));
        // The ring is drawn after the text so it sits on top of it.
        paintFocusRing(painter, 3);
    }

private:
    QFont nameFont() const { return ControlFonts::systemFont(font(), 13, QFont::DemiBold); }
};

// The remove symbol as a borderless button.
class RemoveLocationButton final : public StyledButton {
public:
    static constexpr int symbolSize = 15;

    explicit RemoveLocationButton(QWidget *parent)
        : StyledButton(QString(), parent)
    {
        setAccessibleName(IndexedLocationCard::tr("Remove indexed location"));
        setToolTip(IndexedLocationCard::tr("Remove indexed location"));
        // Fixed at 15 plus twice the focus margin each way.
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override { return QSize(symbolSize, symbolSize) + QSize(2 * focusMargin, 2 * focusMargin); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color = VeltoraColors::textSecondary.resolved(palette());
        painter.setOpacity(isDown() ? 0.6 : 1);
        painter.drawPixmap(QPoint(focusMargin, focusMargin),
                           SymbolIcon::pixmap(QStringLiteral("minus.circle"), QSize(symbolSize, symbolSize), color,
                                              devicePixelRatioF()));
        // Radius half the symbol's side, so the ring follows the round symbol.
        paintFocusRing(painter, symbolSize / 2.0);
    }
};

// The full path in small type on at most two lines, broken anywhere a path allows, the
// second line cut short with an ellipsis when the path needs more.
class LocationPathLabel final : public QWidget {
public:
    static constexpr int maximumLines = 2;

    LocationPathLabel(const QString &path, QWidget *parent)
        : QWidget(parent)
        , m_path(path)
    {
        // Width is left to the layout, and the height policy asks for heightForWidth so the card
        // gets the wrapped height.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAccessibleName(path);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Line count times line height, rounded up; two lines of 12.5 pixels give 25.
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineHeight())); }
    // Preferred height is one line; the real height comes from heightForWidth.
    QSize sizeHint() const override { return QSize(0, int(std::ceil(lineHeight()))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(pathFont());
        painter.setPen(VeltoraColors::textSecondary.resolved(palette()));
        qreal y = 0;
        for (const QString &line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    QFont pathFont() const { return ControlFonts::systemFont(font(), 10); }
    qreal lineHeight() const { return QFontMetricsF(pathFont()).height(); }

    // With no width yet, returns the whole path as one line. Otherwise it wraps at word boundaries
    // or anywhere. When the second line is reached, it takes all remaining text from that line's
    // start, elides it to the width and stops, so no more than two lines come back.
    QStringList lines(int width) const
    {
        QStringList result;
        if (width <= 0)
            return {m_path};
        QTextLayout layout(m_path, pathFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Lines are created with the width first; only then are textStart and textLength
            // known.
            line.setLineWidth(width);
            if (result.size() == maximumLines - 1) {
                result.append(ControlFonts::fittedText(pathFont(), m_path.mid(line.textStart()), width));
                break;
            }
            result.append(m_path.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return result;
    }

    QString m_path;
};

}

IndexedLocationCard::IndexedLocationCard(const IndexRoot &root, QWidget *parent)
    : QWidget(parent)
    , m_root(root)
{
    setObjectName(QStringLiteral("sidebar.location"));
    const QString name = displayName(root);
    setAccessibleName(tr("Indexed location: %1").arg(name));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // The entire-computer mode gets a drive symbol, any other mode a folder.
    const bool entireComputer = root.mode == IndexingMode::entireMac;
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("sidebar.location.symbol"));
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setPixmap(SymbolIcon::pixmap(entireComputer ? QStringLiteral("internaldrive") : QStringLiteral("folder"),
                                         QSize(18, 18), symbolBlue, devicePixelRatioF()));
    symbol->setProperty("symbol", entireComputer ? QStringLiteral("internaldrive") : QStringLiteral("folder"));
    // Hidden from accessibility because the card's accessible name already names the location.
    ViewAccessibility::hide(symbol);

    auto *select = new LocationNameButton(name, this);
    select->setObjectName(QStringLiteral("sidebar.location.select"));
    select->setAccessibleName(name);
    m_select = select;
    // Forwarded signal to signal; the card does not act on the click itself.
    connect(select, &QAbstractButton::clicked, this, &IndexedLocationCard::selectRequested);

    auto *path = new LocationPathLabel(root.path, this);
    path->setObjectName(QStringLiteral("sidebar.location.path"));

    auto *remove = new RemoveLocationButton(this);
    remove->setObjectName(QStringLiteral("sidebar.location.remove"));
    m_remove = remove;
    connect(remove, &QAbstractButton::clicked, this, &IndexedLocationCard::removeRequested);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(select);
    text->addWidget(path);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    // Top alignment keeps the symbol and remove button level with the name when the path wraps to
    // two lines.
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    row->addSpacing(4);
    row->addWidget(remove, 0, Qt::AlignTop);
}

// Uses a fixed title for the entire-computer mode; otherwise uses the last component of the root's
// path.
QString IndexedLocationCard::displayName(const IndexRoot &root)
{
    if (root.mode == IndexingMode::entireMac)
        return tr("Entire Computer");
    return SidebarFilter::lastPathComponent(root.path);
}

void IndexedLocationCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half-pixel inset so the 1-pixel outline falls on whole pixels; the outline is black at 6%
    // alpha.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, VeltoraColors::elevatedCardBackground.resolved(palette()));
    QColor outline(Qt::black);
    outline.setAlphaF(0.06f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}
