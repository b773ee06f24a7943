/*
 * Builds and refreshes the status strip. Its left side holds counts for indexed documents, mail,
 * shown results, failed files and files awaiting OCR, plus an issue button. Its right side holds
 * search progress, indexing progress and one of these: the identical-file check, the OCR page or
 * the last scan. Each setter stores its value and notifies a Throttle, which runs apply. apply
 * rewrites every text and visibility from the stored state, keeps visible spinners turning by
 * asking for further refreshes, and finishes with applyPopovers. The m_showingIssue and
 * m_showingOCRDetails flags say whether each detail popover counts as open. applyPopovers shows or
 * withdraws each popover from its flag, its control and whether the window is active.
 */
#include "App/Views/Status/StatusStripView.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/Status/ActivitySpinner.h"
#include "App/Views/Status/IssueDetailsPopover.h"
#include "App/Views/Status/LinearProgressBar.h"
#include "App/Views/Status/OCRDetailsPopover.h"
#include "App/Views/Status/StripButton.h"
#include "App/VeltoraColors.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/LocalizedDateText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

constexpr qreal fontSize = 11;
constexpr int searchTextMaximumWidth = 220;

// Scales the alpha of both the light and the dark colour. An opaque colour at 0.75 gets alpha
// 0.75, and a colour already at 0.5 taken to 0.25 gets 0.125.
AdaptiveColor withOpacity(const AdaptiveColor &color, float opacity)
{
    AdaptiveColor result = color;
    result.light.setAlphaF(result.light.alphaF() * opacity);
    result.dark.setAlphaF(result.dark.alphaF() * opacity);
    return result;
}

// A label whose width is that of its text with every digit as wide as the widest one,
// so a count that ticks on does not shift what stands beside it.
class FixedDigitsLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        // Measures all ten digits and keeps the widest, so each digit the text holds is counted at
        // that width.
        const QFontMetricsF metrics(font());
        qreal widestDigit = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
        qreal width = 0;
        for (const QChar character : text())
            width += character.isDigit() ? widestDigit : metrics.horizontalAdvance(character);
        // Every other character keeps its own advance, so "1,204" is four widest digits plus a
        // comma. The result is rounded up and the margin added on both sides, while the height
        // comes unchanged from QLabel.
        return QSize(int(std::ceil(width)) + 2 * margin(), QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The thin upright rule between the strip's items.
class StripSeparator final : public QWidget {
public:
    explicit StripSeparator(QWidget *parent)
        : QWidget(parent)
    {
        // This is a 1 by 14 rule. The 0.5 radius in paintEvent rounds its ends across the full
        // width.
        setFixedSize(1, 14);
        ViewAccessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 0.5, 0.5);
        painter.fillPath(shape, withOpacity(VeltoraColors::chromeForegroundMuted, 0.25f).resolved(palette()));
    }
};

// The status dot: green with a soft glow while indexing, muted otherwise.
class StatusDot final : public QWidget {
public:
    static constexpr int diameter = 7;
    static constexpr int glow = 3;

    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        // The square is 7 plus 3 on each side, 13 in all, leaving room for the glow around the
        // dot.
        setFixedSize(diameter + 2 * glow, diameter + 2 * glow);
        ViewAccessibility::hide(this);
    }

    void setIndexing(bool indexing)
    {
        if (indexing == m_indexing)
            return;
        m_indexing = indexing;
        update();
    }
    bool isIndexing() const { return m_indexing; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (m_indexing) {
            QColor green = QColor::fromRgbF(0.20f, 0.78f, 0.35f, 0.6f);
            // The glow's radius is 6.5. The gradient holds the translucent green up to half that
            // radius (3.25) and fades it to transparent at the edge. The solid dot, with radius
            // 3.5, is drawn over the centre afterwards.
            QRadialGradient shadow(centre, diameter / 2.0 + glow);
            shadow.setColorAt(0.5, green);
            green.setAlphaF(0);
            shadow.setColorAt(1, green);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            painter.drawEllipse(centre, diameter / 2.0 + glow, diameter / 2.0 + glow);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush((m_indexing ? VeltoraColors::success : VeltoraColors::chromeForegroundMuted).resolved(palette()));
        painter.drawEllipse(centre, diameter / 2.0, diameter / 2.0);
    }

private:
    bool m_indexing = false;
};

// The soft capsule behind the search and indexing progress.
class ProgressCapsule final : public QWidget {
public:
    explicit ProgressCapsule(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 4, 10, 4);
        layout->setSpacing(8);
    }

    // The cast holds because the constructor installs a QHBoxLayout and nothing replaces it.
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, VeltoraColors::strokeSoft.resolved(palette()));
    }
};

// The returned widget carries a zero-margin horizontal layout; add depends on that layout type.
QWidget *group(QWidget *parent, int spacing)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

void add(QWidget *container, QWidget *child)
{
    // Valid only for containers made by group. Each child is centred vertically and given no
    // stretch.
    static_cast<QHBoxLayout *>(container->layout())->addWidget(child, 0, Qt::AlignVCenter);
}

}

// Non-owning pointers to the strip's widgets, all owned through Qt's parent tree. build fills them
// and apply reads them.
struct StatusStripView::Elements {
    StatusDot *dot = nullptr;
    QLabel *indexedCount = nullptr;
    QWidget *mail = nullptr;
    QLabel *mailCount = nullptr;
    QLabel *mailWord = nullptr;
    QWidget *shown = nullptr;
    QLabel *shownCount = nullptr;
    QWidget *failed = nullptr;
    StripButton *failedButton = nullptr;
    QLabel *failedCount = nullptr;
    QWidget *ocr = nullptr;
    StripButton *ocrButton = nullptr;
    QLabel *ocrCount = nullptr;
    QLabel *ocrWord = nullptr;
    StripButton *issueButton = nullptr;

    ProgressCapsule *search = nullptr;
    QLabel *searchSymbol = nullptr;
    QLabel *searchText = nullptr;
    ActivitySpinner *searchSpinner = nullptr;
    LinearProgressBar *searchBar = nullptr;
    QLabel *searchPercent = nullptr;

    QWidget *indexing = nullptr;
    StripSeparator *indexingSeparator = nullptr;
    ActivitySpinner *indexingSpinner = nullptr;
    QLabel *indexingText = nullptr;
    LinearProgressBar *indexingBar = nullptr;
    QLabel *indexingCounts = nullptr;

    QWidget *identical = nullptr;
    StripButton *ocrPage = nullptr;
    QLabel *ocrPageText = nullptr;
    QLabel *lastScan = nullptr;
};

StatusStripView::StatusStripView(QWidget *parent, Throttle::Sleep sleep)
    : QWidget(parent)
    , m_elements(std::make_unique<Elements>())
{
    setObjectName(QStringLiteral("status"));
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(ControlFonts::systemFont(font(), fontSize));
    // build runs before the popovers and the throttle exist, so every element is in place before
    // anything can refresh.
    build();

    m_issueDetails = new IssueDetailsPopover(this);
    // Close, a console request and a dismissal all clear the issue flag, and setShowingIssue then
    // emits showingIssueChanged.
    connect(m_issueDetails, &IssueDetailsPopover::closeRequested, this, [this] { setShowingIssue(false); });
    connect(m_issueDetails, &IssueDetailsPopover::showConsoleRequested, this, [this] {
        // The flag is cleared before the callback runs, so the popover is withdrawn even when no
        // console callback is set.
        setShowingIssue(false);
        if (m_onShowConsole)
            m_onShowConsole();
    });
    connect(m_issueDetails, &StatusDetailPopover::dismissed, this, [this] { setShowingIssue(false); });
    m_ocrDetails = new OCRDetailsPopover(this);
    connect(m_ocrDetails, &OCRDetailsPopover::closeRequested, this, [this] { setShowingOCRDetails(false); });
    connect(m_ocrDetails, &StatusDetailPopover::dismissed, this, [this] { setShowingOCRDetails(false); });

    // The throttle is created last, because apply and applyPopovers touch the elements and both
    // popovers.
    m_refresh = std::make_unique<Throttle>(refreshInterval, [this] { apply(); }, std::move(sleep));
    // The first notify fills the strip from the initial, empty state.
    m_refresh->notify();
}

StatusStripView::~StatusStripView() = default;

void StatusStripView::build()
{
    Elements &e = *m_elements;
    const QFont regular = font();
    const QFont semibold = ControlFonts::systemFont(font(), fontSize, QFont::DemiBold);
    QFont underlined = regular;
    underlined.setUnderline(true);
    // Plain words take the primary chrome colour at 75% opacity, so counts stand out from the
    // words beside them.
    const AdaptiveColor word = withOpacity(VeltoraColors::chromeForegroundPrimary, 0.75f);

    // Every strip label, words included, is a FixedDigitsLabel in plain text. The colour is
    // attached with AdaptiveTextColor rather than set once.
    const auto label = [this](const QString &text, const QFont &font, const AdaptiveColor &color,
                              QWidget *parent, const char *name) {
        auto *result = new FixedDigitsLabel(text, parent);
        result->setTextFormat(Qt::PlainText);
        result->setFont(font);
        result->setObjectName(QLatin1String(name));
        AdaptiveTextColor::attach(result, color);
        return result;
    };
    // Returns the icon label together with a closure that draws its pixmap again. The pixmap is
    // made for one resolved colour and one device pixel ratio, so it must be redrawn when the
    // appearance changes.
    const auto symbol = [](const QString &name, int size, const AdaptiveColor &color, QWidget *parent) {
        auto *result = new QLabel(parent);
        result->setFixedSize(size, size);
        result->setProperty("symbol", name);
        // The closure captures the label pointer and copies of the name, size and colour. It stays
        // usable after build returns, for as long as the label, a child of the strip, lives.
        const auto paint = [result, name, size, color] {
            result->setPixmap(SymbolIcon::pixmap(name, QSize(size, size), color.resolved(result->palette()),
                                                 result->devicePixelRatioF()));
        };
        paint();
        ViewAccessibility::hide(result);
        return std::make_pair(result, paint);
    };
    const AdaptiveColor primary = VeltoraColors::chromeForegroundPrimary;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);

    QWidget *indexed = group(this, 5);
    indexed->setObjectName(QStringLiteral("status.indexed"));
    e.dot = new StatusDot(indexed);
    e.indexedCount = label(QString(), semibold, primary, indexed, "status.indexed.count");
    add(indexed, e.dot);
    add(indexed, e.indexedCount);
    add(indexed, label(tr("indexed"), regular, word, indexed, "status.indexed.word"));
    row->addWidget(indexed);

    // Each separated item is a group whose first child is a separator. Hiding the group in apply
    // hides its separator as well, so no rule is left dangling.
    const auto separated = [this, row](const char *name) {
        QWidget *container = group(this, 10);
        container->setObjectName(QLatin1String(name));
        add(container, new StripSeparator(container));
        row->addWidget(container);
        return container;
    };

    e.mail = separated("status.mail");
    QWidget *mailGroup = group(e.mail, 4);
    e.mailCount = label(QString(), semibold, primary, mailGroup, "status.mail.count");
    e.mailWord = label(QString(), regular, word, mailGroup, "status.mail.word");
    add(mailGroup, e.mailCount);
    add(mailGroup, e.mailWord);
    add(e.mail, mailGroup);

    e.shown = separated("status.shown");
    QWidget *shownGroup = group(e.shown, 4);
    e.shownCount = label(QString(), semibold, primary, shownGroup, "status.shown.count");
    add(shownGroup, e.shownCount);
    add(shownGroup, label(tr("shown"), regular, word, shownGroup, "status.shown.word"));
    add(e.shown, shownGroup);

    e.failed = separated("status.failed");
    e.failedButton = new StripButton(e.failed);
    e.failedButton->setObjectName(QStringLiteral("status.failed.button"));
    e.failedButton->setAccessibleDescription(tr("Opens a window listing files that failed to index"));
    auto [failedSymbol, repaintFailedSymbol]
        = symbol(QStringLiteral("exclamationmark.triangle.fill"), 10, VeltoraColors::warning, e.failedButton);
    e.failedCount = label(QString(), semibold, VeltoraColors::warning, e.failedButton, "status.failed.count");
    e.failedButton->addPart(failedSymbol);
    e.failedButton->addPart(e.failedCount);
    // The failed button is assembled from parts, so the whole icon, count and word can be clicked.
    e.failedButton->addPart(label(tr("failed"), underlined, VeltoraColors::warning, e.failedButton,
                                  "status.failed.word"));
    connect(e.failedButton, &QAbstractButton::clicked, this, [this] {
        if (m_onShowFailedFiles)
            m_onShowFailedFiles();
    });
    add(e.failed, e.failedButton);

    e.ocr = separated("status.ocr");
    e.ocrButton = new StripButton(e.ocr);
    e.ocrButton->setObjectName(QStringLiteral("status.ocr.button"));
    e.ocrButton->setToolTip(tr("See what OCR adds to search and the current document's progress"));
    e.ocrCount = label(QString(), semibold, primary, e.ocrButton, "status.ocr.count");
    QFont underlinedWord = regular;
    underlinedWord.setUnderline(true);
    e.ocrWord = label(QString(), underlinedWord, primary, e.ocrButton, "status.ocr.word");
    e.ocrButton->addPart(e.ocrCount);
    e.ocrButton->addPart(e.ocrWord);
    // The count of files awaiting OCR and the OCR page button both open the same OCR popover.
    // applyPopovers chooses which of them it stands by.
    connect(e.ocrButton, &QAbstractButton::clicked, this, [this] { open(Popover::ocr); });
    add(e.ocr, e.ocrButton);

    e.issueButton = new StripButton(this);
    e.issueButton->setObjectName(QStringLiteral("status.issue"));
    e.issueButton->setAccessibleName(tr("Show indexing issue details"));
    auto [issueSymbol, repaintIssueSymbol]
        = symbol(QStringLiteral("exclamationmark.triangle.fill"), 11, VeltoraColors::warning, e.issueButton);
    e.issueButton->addPart(issueSymbol);
    e.issueButton->addPart(label(tr("Indexing issue \u2014 Details"), underlined, VeltoraColors::warning,
                                 e.issueButton, "status.issue.text"));
    connect(e.issueButton, &QAbstractButton::clicked, this, [this] { open(Popover::issue); });
    row->addWidget(e.issueButton);

    // The stretch pushes search, indexing and the alternatives after them to the right end.
    row->addStretch(1);

    e.search = new ProgressCapsule(this);
    e.search->setObjectName(QStringLiteral("status.search"));
    e.searchSymbol = new QLabel(e.search);
    // The search symbol has no pixmap yet. apply draws one from the image name that the search
    // progress carries.
    e.searchSymbol->setFixedSize(11, 11);
    ViewAccessibility::hide(e.searchSymbol);
    e.searchText = label(QString(), regular, primary, e.search, "status.search.text");
    e.searchText->setMaximumWidth(searchTextMaximumWidth);
    e.searchSpinner = new ActivitySpinner(VeltoraColors::warning, 12, e.search);
    e.searchBar = new LinearProgressBar(VeltoraColors::warning, 90, e.search);
    e.searchPercent = label(QString(), semibold, primary, e.search, "status.search.percent");
    for (QWidget *part : std::initializer_list<QWidget *> {e.searchSymbol, e.searchText, e.searchSpinner, e.searchBar,
                                                           e.searchPercent})
        e.search->row()->addWidget(part, 0, Qt::AlignVCenter);
    row->addWidget(e.search);

    e.indexing = group(this, 10);
    e.indexing->setObjectName(QStringLiteral("status.indexing"));
    e.indexingSeparator = new StripSeparator(e.indexing);
    auto *indexingCapsule = new ProgressCapsule(e.indexing);
    e.indexingSpinner = new ActivitySpinner(VeltoraColors::chromeForegroundSecondary, 12, indexingCapsule);
    e.indexingText = label(tr("Indexing\u2026"), regular, primary, indexingCapsule, "status.indexing.text");
    e.indexingBar = new LinearProgressBar(VeltoraColors::info, 100, indexingCapsule);
    e.indexingCounts = label(QString(), semibold, primary, indexingCapsule, "status.indexing.counts");
    for (QWidget *part : std::initializer_list<QWidget *> {e.indexingSpinner, e.indexingText, e.indexingBar,
                                                           e.indexingCounts})
        indexingCapsule->row()->addWidget(part, 0, Qt::AlignVCenter);
    add(e.indexing, e.indexingSeparator);
    add(e.indexing, indexingCapsule);
    row->addWidget(e.indexing);

    e.identical = group(this, 4);
    e.identical->setObjectName(QStringLiteral("status.identical"));
    auto [identicalSymbol, repaintIdenticalSymbol]
        = symbol(QStringLiteral("square.stack.3d.up"), 11, primary, e.identical);
    add(e.identical, identicalSymbol);
    add(e.identical, label(tr("Checking identical files\u2026"), regular, primary, e.identical, "status.identical.text"));
    row->addWidget(e.identical);

    e.ocrPage = new StripButton(this);
    e.ocrPage->setObjectName(QStringLiteral("status.ocrPage"));
    e.ocrPageText = label(QString(), regular, primary, e.ocrPage, "status.ocrPage.text");
    e.ocrPage->addPart(e.ocrPageText);
    connect(e.ocrPage, &QAbstractButton::clicked, this, [this] { open(Popover::ocr); });
    row->addWidget(e.ocrPage);

    e.lastScan = label(QString(), regular, VeltoraColors::chromeForegroundMuted, this, "status.lastScan");
    row->addWidget(e.lastScan);

    // Symbols are pictures in one colour: they are drawn again when the appearance changes.
    m_repaintSymbols = {repaintFailedSymbol, repaintIssueSymbol, repaintIdenticalSymbol};
}

void StatusStripView::observe(IndexCoordinator *coordinator)
{
    // Removes every connection from the old coordinator to this strip, including its healthChanged
    // handler, so only one coordinator drives the strip.
    if (m_coordinator)
        disconnect(m_coordinator, nullptr, this, nullptr);
    m_coordinator = coordinator;
    if (!coordinator)
        return;
    connect(coordinator, &IndexCoordinator::healthChanged, this, [this] {
        // The handler pulls the current health rather than using a value carried by the signal.
        if (m_coordinator)
            setHealth(m_coordinator->health());
    });
    // Pulls the health at once, so the strip does not wait for the first change.
    setHealth(coordinator->health());
}

void StatusStripView::setHealth(const IndexHealth &health)
{
    // Equal health leaves the throttle alone, so repeated unchanged signals cause no refresh.
    if (health == m_health)
        return;
    m_health = health;
    m_refresh->notify();
}

void StatusStripView::setMailMessageCount(qint64 count)
{
    if (count == m_mailMessageCount)
        return;
    m_mailMessageCount = count;
    m_refresh->notify();
}

void StatusStripView::setVisibleResultCount(qint64 count)
{
    if (count == m_visibleResultCount)
        return;
    m_visibleResultCount = count;
    m_refresh->notify();
}

void StatusStripView::setSearchProgress(const std::optional<SearchProgressState> &progress)
{
    if (progress == m_searchProgress)
        return;
    m_searchProgress = progress;
    m_refresh->notify();
}

void StatusStripView::setOnShowFailedFiles(std::function<void()> action)
{
    m_onShowFailedFiles = std::move(action);
}

void StatusStripView::setOnShowConsole(std::function<void()> action)
{
    m_onShowConsole = std::move(action);
    // Refreshes at once, so an open issue popover shows or hides its console button without
    // waiting for a refresh.
    applyPopovers();
}

void StatusStripView::setShowingIssue(bool showing)
{
    if (showing == m_showingIssue)
        return;
    m_showingIssue = showing;
    // Passing the popover as just opened lets it show even while the window is inactive; clearing
    // passes none.
    applyPopovers(showing ? Popover::issue : Popover::none);
    emit showingIssueChanged(showing);
}

void StatusStripView::setShowingOCRDetails(bool showing)
{
    if (showing == m_showingOCRDetails)
        return;
    m_showingOCRDetails = showing;
    applyPopovers(showing ? Popover::ocr : Popover::none);
    emit showingOCRDetailsChanged(showing);
}

std::optional<qint64> StatusStripView::percentage(double fraction)
{
    // The value is truncated toward zero, so 0.4567 gives 45. NaN, infinities and results outside
    // the qint64 range give nullopt.
    const double percent = std::trunc(fraction * 100);
    // 2^63 is the first value out of range; every double below it converts exactly.
    if (!std::isfinite(percent) || percent >= 9223372036854775808.0 || percent < -9223372036854775808.0)
        return std::nullopt;
    return qint64(percent);
}

void StatusStripView::open(Popover popover)
{
    // Setting the flag goes through setShowingIssue or setShowingOCRDetails, which pass the
    // popover as just opened. Either way the clicked popover shows even in an inactive window.
    if (popover == Popover::issue && !m_showingIssue)
        setShowingIssue(true);
    else if (popover == Popover::ocr && !m_showingOCRDetails)
        setShowingOCRDetails(true);
    else
        // Withheld while the window was in the background, the popover still counts as open;
        // the click shows it all the same.
        applyPopovers(popover);
}

bool StatusStripView::searchProgressShown() const
{
    // Search progress with an empty title shows nothing, even when it carries a fraction.
    return m_searchProgress && !m_searchProgress->title.isEmpty();
}

void StatusStripView::apply()
{
    Elements &e = *m_elements;
    const IndexHealth &health = m_health;
    const auto count = [](qint64 value) { return QString::number(value); };

    e.dot->setIndexing(health.isIndexing);
    e.indexedCount->setText(count(health.indexedDocumentCount));

    // Mail, shown results, failed files and OCR hide at zero or below, but their texts are still
    // written.
    e.mail->setVisible(m_mailMessageCount >= 1);
    e.mailCount->setText(count(m_mailMessageCount));
    e.mailWord->setText(m_mailMessageCount == 1 ? tr("email") : tr("emails"));

    e.shown->setVisible(m_visibleResultCount >= 1);
    e.shownCount->setText(count(m_visibleResultCount));

    e.failed->setVisible(health.extractorFailures >= 1);
    e.failedCount->setText(count(health.extractorFailures));
    // The accessible name carries the count, so 3 failures read as "Show 3 failed files".
    e.failedButton->setAccessibleName(tr("Show %1 failed files").arg(health.extractorFailures));

    e.ocr->setVisible(health.pendingDeepOCR >= 1);
    e.ocrCount->setText(count(health.pendingDeepOCR));
    const bool oneFile = health.pendingDeepOCR == 1;
    e.ocrWord->setText(oneFile ? tr("file awaiting OCR") : tr("files awaiting OCR"));
    e.ocrButton->setAccessibleName(tr("OCR details: %1 %2 awaiting OCR")
                                       .arg(health.pendingDeepOCR)
                                       .arg(oneFile ? tr("file") : tr("files")));

    e.issueButton->setVisible(health.lastError.has_value());
    // The tooltip holds the full error and is empty when there is none; the popover shows the same
    // text.
    e.issueButton->setToolTip(health.lastError.value_or(QString()));

    const bool searchShown = searchProgressShown();
    e.search->setVisible(searchShown);
    if (searchShown) {
        const SearchProgressState &progress = *m_searchProgress;
        // The symbol is drawn again on every refresh, in the warning colour resolved against the
        // strip's current palette.
        e.searchSymbol->setPixmap(SymbolIcon::pixmap(progress.systemImage, e.searchSymbol->size(),
                                                     VeltoraColors::warning.resolved(palette()), devicePixelRatioF()));
        // The detail is preferred, and the title is used only when the detail is empty.
        const QString text = progress.detail.isEmpty() ? progress.title : progress.detail;
        // The text is fitted to the same 220 maximum width that the label is limited to.
        e.searchText->setText(ControlFonts::fittedText(e.searchText->font(), text, searchTextMaximumWidth));
        const std::optional<qint64> percent
            = progress.fractionCompleted ? percentage(*progress.fractionCompleted) : std::nullopt;
        e.searchSpinner->setVisible(!percent);
        e.searchBar->setVisible(percent.has_value());
        e.searchPercent->setVisible(percent.has_value());
        if (percent) {
            // The total is 1.0, so the fraction goes straight to the bar, which clamps it. A
            // fraction of 0.5 fills half the bar and reads "50%".
            e.searchBar->setProgress(*progress.fractionCompleted, 1.0);
            e.searchPercent->setText(QString::number(*percent) + u'%');
        }
    }

    // The right end shows the first that applies: the scan, the search alone, identical
    // files being checked, the OCR page, the last scan.
    const bool indexing = health.isIndexing;
    e.indexing->setVisible(indexing);
    if (indexing) {
        // The separator shows only when the search capsule stands to its left.
        e.indexingSeparator->setVisible(searchShown);
        // With a known total the bar and counts replace the spinner: 37 of 120 fills about 31% of
        // the bar and reads "37/120".
        const bool counted = health.currentScanTotal >= 1;
        e.indexingSpinner->setVisible(!counted);
        e.indexingText->setVisible(!counted);
        e.indexingBar->setVisible(counted);
        e.indexingCounts->setVisible(counted);
        if (counted) {
            e.indexingBar->setProgress(double(health.currentScanCompleted), double(health.currentScanTotal));
            e.indexingCounts->setText(count(health.currentScanCompleted) + u'/' + count(health.currentScanTotal));
        }
    }
    const bool idle = !indexing && !searchShown;
    // For example, with no scan or search running and a file under duplicate check, the
    // identical-files item shows and the OCR page stays hidden even while OCR progress exists.
    const bool identical = idle && health.duplicateVerificationFile.has_value();
    e.identical->setVisible(identical);
    e.identical->setToolTip(health.duplicateVerificationFile.value_or(QString()));
    const bool ocrPage = idle && !identical && health.ocrProgress.has_value();
    e.ocrPage->setVisible(ocrPage);
    // The OCR page texts are written even while the button is hidden. applyPopovers later asks
    // whether that button would be visible.
    if (health.ocrProgress) {
        e.ocrPageText->setText(tr("OCR: page ") + count(health.ocrProgress->completedPages) + u'/'
                               + count(health.ocrProgress->totalPages));
        e.ocrPage->setToolTip(health.ocrProgress->fileName);
        e.ocrPage->setAccessibleName(e.ocrPageText->text());
    }
    // The last scan shows only when nothing before it applies and a scan time exists.
    const bool lastScan = idle && !identical && !ocrPage && health.lastScanAt.has_value();
    e.lastScan->setVisible(lastScan);
    if (health.lastScanAt) {
        e.lastScan->setText(tr("Last scan ")
                            + LocalizedDateText::text(*health.lastScanAt, LocalizedDateText::DateStyle::numeric,
                                                      LocalizedDateText::TimeStyle::hoursAndMinutes));
    }

    // A turning spinner keeps the refreshes coming: it moves on with each of them, one step
    // per interval, in the same repaint as everything else that changed.
    bool turning = false;
    for (ActivitySpinner *spinner : {e.searchSpinner, e.indexingSpinner}) {
        // isVisible is false while the strip or any ancestor is hidden. Hidden spinners stop
        // asking for refreshes, and showEvent starts them again.
        if (spinner->isVisible()) {
            spinner->advance();
            turning = true;
        }
    }
    if (turning)
        m_refresh->notify();

    // Items shown or hidden take their places now, so that the refresh is painted in one
    // pass rather than once for the new texts and again after the layout moved them.
    const QList<QLayout *> layouts = findChildren<QLayout *>();
    // Walking the list backwards activates the strip's own row last, because it was created before
    // the groups it holds.
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout)
        (*layout)->activate();

    // Popovers are settled after the layouts, so anchors are placed where the new layout put them.
    applyPopovers();
}

void StatusStripView::applyPopovers(Popover opened)
{
    Elements &e = *m_elements;
    // A popover stands by its control: while the control is hidden, so is the popover,
    // and it comes back with the control while its flag is still set. A popup takes the
    // keyboard and the pointer, so it comes back only into the window the person is using:
    // while the window is in the background it waits until the window is active again. One
    // the person has just opened shows at once.
    if (m_health.lastError)
        m_issueDetails->setError(*m_health.lastError);
    // The issue popover offers its console button only while a console callback is set.
    m_issueDetails->setConsoleAvailable(bool(m_onShowConsole));
    const bool active = isActiveWindow();
    // An open flag with no error keeps the popover hidden but leaves the flag set. The popover
    // comes back beside the issue button when the next error arrives.
    const bool issueOpen = m_showingIssue && m_health.lastError.has_value();
    // A popover that is already visible is not placed again, so it stays where it is while the
    // strip refreshes.
    if (issueOpen && !m_issueDetails->isVisible() && (active || opened == Popover::issue))
        m_issueDetails->showBeside(e.issueButton);
    else if (!issueOpen && m_issueDetails->isVisible())
        m_issueDetails->withdraw();

    // The OCR popover is refreshed on every pass, hidden or not, so it is current when it opens.
    m_ocrDetails->setHealth(m_health);
    // isVisibleTo ignores whether the strip itself is shown, and asks only whether the OCR page
    // button would be visible within the strip.
    const bool ocrOpen = m_showingOCRDetails && (m_health.pendingDeepOCR >= 1 || e.ocrPage->isVisibleTo(this));
    // While files await OCR, the popover stands by the count button; otherwise it stands by the
    // OCR page button.
    QWidget *ocrAnchor = m_health.pendingDeepOCR >= 1 ? static_cast<QWidget *>(e.ocrButton) : e.ocrPage;
    if (ocrOpen && !m_ocrDetails->isVisible() && (active || opened == Popover::ocr))
        m_ocrDetails->showBeside(ocrAnchor);
    else if (!ocrOpen && m_ocrDetails->isVisible())
        m_ocrDetails->withdraw();
}

QSize StatusStripView::sizeHint() const
{
    // The width is whatever the layout asks for, and the height is always the strip's fixed
    // height.
    return QSize(QWidget::sizeHint().width(), stripHeight);
}

void StatusStripView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // After a palette change the symbols are drawn again at once, and a refresh redraws the search
    // symbol in the newly resolved colour.
    if (event->type() == QEvent::PaletteChange) {
        for (const std::function<void()> &repaint : m_repaintSymbols)
            repaint();
        m_refresh->notify();
    }
}

bool StatusStripView::event(QEvent *event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool handled = QWidget::event(event);
    // Qt says that the activation changed to top-level widgets only, and the strip sits inside the
    // window's content, which reaches its window only after the strip was placed in it. The
    // activation itself reaches each visible widget of the window, whichever window that is by
    // now: a withheld popover comes back as the window becomes active.
    if (event->type() == QEvent::WindowActivate)
        applyPopovers();
    return handled;
}

void StatusStripView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spinners only turn while they can be seen.
    m_refresh->notify();
}

void StatusStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole strip is filled with the resolved chrome background colour before its children
    // draw.
    painter.fillRect(rect(), VeltoraColors::chromeBackground.resolved(palette()));
}
