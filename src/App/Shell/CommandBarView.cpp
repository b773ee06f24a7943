/*
 * Builds the top bar's widgets in one horizontal row and turns their clicks into the view's
 * request signals. Setters called by the owning window change what the row shows: the panel title,
 * the sidebar label, the appearance symbol and which commands are enabled. The panel title's full
 * text is kept apart from its label, so the event filter can re-elide it every time the label is
 * resized. A palette change recolours the title labels and redraws the export icon. The bar paints
 * its own chrome background.
 */
#include "App/Shell/CommandBarView.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ToolbarTextButton.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

// The appearance button: one symbol in the toolbar's style, without a title.
class AppearanceToggleButton final : public ToolbarTextButton {
public:
    // The empty title leaves only the symbol that show sets.
    explicit AppearanceToggleButton(QWidget *parent)
        : ToolbarTextButton(QString(), parent)
    {
    }

    // The symbol, tooltip and accessible name tell what a click switches to. The accessible
    // description gives the current appearance.
    void show(const CommandBarView::AppearanceLook &look, const AdaptiveColor &color)
    {
        setSymbol(look.symbol, color);
        setAccessibleName(look.help);
        setToolTip(look.help);
        setAccessibleDescription(look.value);
    }
};

const QString CommandBarView::applicationTitle = QStringLiteral("Marovi Search");
// An em dash padded with two spaces on each side, placed between the application title and the
// panel title.
const QString CommandBarView::titleSeparator = QStringLiteral("  \u2014  ");
const QString CommandBarView::exportItemTitle = QStringLiteral("Export Results as CSV");

namespace {

constexpr int elementSpacing = 12;
constexpr int horizontalMargin = 12;
constexpr int verticalMargin = 8;

// Plain-text format keeps a title that contains markup-like characters from being rendered as rich
// text. The font is the 13-point system font at the given weight.
QLabel *titleLabel(const QString &text, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ControlFonts::systemFont(label->font(), 13, weight));
    return label;
}

// Copies the widget's own palette and changes only WindowText, so its other roles stay as they
// were. The adaptive colour is resolved against the given palette, which is the bar's.
void setForeground(QWidget *widget, const AdaptiveColor &color, const QPalette &palette)
{
    QPalette own = widget->palette();
    own.setColor(QPalette::WindowText, color.resolved(palette));
    widget->setPalette(own);
}

}

// The sidebar button starts labelled for a visible sidebar, and setSidebarVisible relabels it
// later.
CommandBarView::CommandBarView(AppPreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_sidebarButton(new PlainSymbolButton(QStringLiteral("Hide sidebar"), QStringLiteral("line.3.horizontal"), 19,
                                            VeltoraColors::accent(preferences), this))
    , m_applicationTitle(titleLabel(applicationTitle, QFont::Medium, this))
    , m_separator(titleLabel(titleSeparator, QFont::Medium, this))
    , m_panelTitle(titleLabel(QString(), QFont::Normal, this))
    , m_openButton(new ToolbarIconButton(QStringLiteral("Open"), QStringLiteral("arrow.up.forward.app"),
                                         VeltoraColors::info, this))
    , m_revealButton(new ToolbarIconButton(QStringLiteral("Reveal"), QStringLiteral("arrowshape.turn.up.right"),
                                           VeltoraColors::success, this))
    , m_helpButton(new ToolbarIconButton(QStringLiteral("Help"), QStringLiteral("questionmark.circle"),
                                         VeltoraColors::purple, this))
    , m_settingsButton(new ToolbarIconButton(QStringLiteral("Settings"), QStringLiteral("gearshape"),
                                             VeltoraColors::chromeForegroundSecondary, this))
    , m_appearanceButton(new AppearanceToggleButton(this))
    , m_exportButton(new QToolButton(this))
    , m_exportAction(new QAction(exportItemTitle, this))
{
    setObjectName(QStringLiteral("commandBar"));
    m_sidebarButton->setObjectName(QStringLiteral("commandBar.sidebar"));
    m_sidebarButton->setAccessibleName(m_sidebarButton->text());
    m_applicationTitle->setObjectName(QStringLiteral("commandBar.applicationTitle"));
    m_panelTitle->setObjectName(QStringLiteral("commandBar.panelTitle"));
    // A long panel title gives way before the commands do.
    m_panelTitle->setMinimumWidth(0);
    // The Ignored horizontal policy lets the layout shrink the label below its text's width. The
    // event filter installed next re-elides the text whenever that happens.
    m_panelTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panelTitle->installEventFilter(this);
    m_openButton->setObjectName(QStringLiteral("commandBar.open"));
    m_revealButton->setObjectName(QStringLiteral("commandBar.reveal"));
    m_helpButton->setObjectName(QStringLiteral("commandBar.help"));
    m_settingsButton->setObjectName(QStringLiteral("commandBar.settings"));
    m_appearanceButton->setObjectName(QStringLiteral("commandBar.appearance"));

    m_exportButton->setObjectName(QStringLiteral("commandBar.export"));
    m_exportButton->setAccessibleName(QStringLiteral("Export"));
    m_exportButton->setToolTip(exportItemTitle);
    m_exportButton->setAutoRaise(true);
    // The menu opens at the first click. Its only item is the CSV export action.
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button takes focus from both Tab and a click, so the menu can be reached from the
    // keyboard.
    m_exportButton->setFocusPolicy(Qt::StrongFocus);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->setObjectName(QStringLiteral("commandBar.exportMenu"));
    m_exportAction->setObjectName(QStringLiteral("commandBar.exportCSV"));
    exportMenu->addAction(m_exportAction);
    m_exportButton->setMenu(exportMenu);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalMargin, verticalMargin, horizontalMargin, verticalMargin);
    row->setSpacing(elementSpacing);
    row->addWidget(m_sidebarButton, 0, Qt::AlignVCenter);
    auto *title = new QHBoxLayout();
    title->setSpacing(0);
    title->addWidget(m_applicationTitle);
    title->addWidget(m_separator);
    // Stretch 1 gives the panel title all the spare width in the title row. The title row's own
    // stretch of 1 in the outer row pushes the buttons to the right edge.
    title->addWidget(m_panelTitle, 1);
    row->addLayout(title, 1);
    // Adds an 8-pixel spacer before the buttons, on top of the row's usual spacing.
    row->addSpacing(8);
    for (QWidget *button : std::initializer_list<QWidget *> {m_openButton, m_revealButton, m_helpButton,
                                                             m_settingsButton, m_appearanceButton, m_exportButton})
        row->addWidget(button, 0, Qt::AlignVCenter);

    connect(m_sidebarButton, &QAbstractButton::clicked, this, &CommandBarView::toggleSidebarRequested);
    connect(m_openButton, &QAbstractButton::clicked, this, &CommandBarView::openSelectionRequested);
    connect(m_revealButton, &QAbstractButton::clicked, this, &CommandBarView::revealSelectionRequested);
    connect(m_helpButton, &QAbstractButton::clicked, this, &CommandBarView::helpRequested);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &CommandBarView::settingsRequested);
    connect(m_appearanceButton, &QAbstractButton::clicked, this, &CommandBarView::toggleAppearanceRequested);
    // The export signal comes from the menu action, not from the button, so it fires only when the
    // enabled item is chosen.
    connect(m_exportAction, &QAction::triggered, this, &CommandBarView::exportCSVRequested);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Open, Reveal and the export item start disabled, and the default dark look is drawn, until
    // the window sets real state.
    setHasSelection(false);
    setCanExportResults(false);
    setAppearance(m_appearance);
    // Sets the label colours and the export icon once, before any palette change has arrived.
    showTitleColors();
}

void CommandBarView::themeChanged()
{
    // The accent depends on the preferences' colour theme, so it is read again on each call.
    m_sidebarButton->setColor(VeltoraColors::accent(m_preferences));
}

QAbstractButton *CommandBarView::appearanceButton() const
{
    return m_appearanceButton;
}

void CommandBarView::setPanelTitle(const QString &title)
{
    // The full text is kept so it can be re-elided for each new width. The tooltip and accessible
    // name carry the whole title even when the label shows an ellipsis.
    m_panelTitleText = title;
    m_panelTitle->setToolTip(title);
    m_panelTitle->setAccessibleName(title);
    showPanelTitle();
}

QString CommandBarView::panelTitle() const
{
    return m_panelTitleText;
}

void CommandBarView::showPanelTitle()
{
    // A title too long for the room left ends in an ellipsis instead of being cut.
    m_panelTitle->setText(
        ControlFonts::fittedText(m_panelTitle->font(), m_panelTitleText, m_panelTitle->contentsRect().width()));
}

bool CommandBarView::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the panel title label re-fits the stored text to the label's new contents
    // width. Every event is still passed on to the base class.
    if (watched == m_panelTitle && event->type() == QEvent::Resize)
        showPanelTitle();
    return QWidget::eventFilter(watched, event);
}

void CommandBarView::setSidebarVisible(bool visible)
{
    // The label names what a click will do, so a visible sidebar offers "Hide sidebar".
    const QString label = visible ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar");
    m_sidebarButton->setText(label);
    m_sidebarButton->setAccessibleName(label);
}

CommandBarView::AppearanceLook CommandBarView::appearanceLook(AppAppearance appearance)
{
    // Light offers dark, while dark and system both offer light. A click from the system
    // appearance therefore leads to light.
    switch (appearance) {
    case AppAppearance::light:
        return {QStringLiteral("sun.max"), QStringLiteral("Switch to Dark Mode"), QStringLiteral("Light Mode")};
    case AppAppearance::dark:
        return {QStringLiteral("moon.stars"), QStringLiteral("Switch to Light Mode"), QStringLiteral("Dark Mode")};
    case AppAppearance::system:
        return {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Switch to Light Mode"),
                QStringLiteral("System Appearance")};
    }
    Q_UNREACHABLE();
    return {};
}

void CommandBarView::setAppearance(AppAppearance appearance)
{
    m_appearance = appearance;
    // The dark look draws its moon in purple. Light and system draw their symbols in the warning
    // colour.
    m_appearanceButton->show(appearanceLook(appearance),
                             appearance == AppAppearance::dark ? VeltoraColors::purple : VeltoraColors::warning);
}

void CommandBarView::setHasSelection(bool hasSelection)
{
    m_openButton->setEnabled(hasSelection);
    m_revealButton->setEnabled(hasSelection);
}

void CommandBarView::setCanExportResults(bool canExport)
{
    // Only the menu item is disabled. The button still opens its menu, where the item appears
    // greyed out.
    m_exportAction->setEnabled(canExport);
}

void CommandBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole bar with the chrome background resolved against the current palette.
    painter.fillRect(rect(), VeltoraColors::chromeBackground.resolved(palette()));
}

void CommandBarView::changeEvent(QEvent *event)
{
    // A palette change alters the resolved colours, so the labels and the icon are redone before
    // the base handler runs.
    if (event->type() == QEvent::PaletteChange)
        showTitleColors();
    QWidget::changeEvent(event);
}

void CommandBarView::showTitleColors()
{
    // The labels' own palettes would otherwise stop following the window's.
    const QPalette window = palette();
    setForeground(m_applicationTitle, VeltoraColors::chromeForegroundPrimary, window);
    setForeground(m_separator, VeltoraColors::chromeForegroundMuted, window);
    setForeground(m_panelTitle, VeltoraColors::chromeForegroundSecondary, window);
    const QColor icon = VeltoraColors::chromeForegroundSecondary.resolved(window);
    // Drawn as a 14×14 pixmap scaled by the device pixel ratio, in the secondary foreground
    // colour. A pixmap does not follow the palette by itself, which is why it is redrawn on every
    // palette change.
    m_exportButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("square.and.arrow.up"), QSize(14, 14), icon,
                                                     devicePixelRatioF())));
}
