/*
 * The preview header widget: a title row (file-type icon, name, type badge, kind, and an Open
 * button for an email's web link), the tag row, coverage and indexing-notes caption lines, then a
 * divider over the labelled detail rows. setResult stores a result and refresh rebuilds every part
 * from it and the model; five model change signals call refresh again as values arrive. Nothing is
 * filled in until a result is set and a model exists. Symbol pixmaps depend on the font and
 * palette, so showSymbols redraws them at construction, after each refresh and on palette or font
 * changes.
 */
#include "App/Preview/PreviewMetadataHeader.h"

#include "App/FileTypeStyle.h"
#include "App/Preview/PreviewDetailRow.h"
#include "App/Preview/PreviewHeaderContent.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewTagRow.h"
#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/LineLimitedLabel.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/FileTypeBadge.h"
#include "Model/SearchResultWebLink.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by caption text and caption symbols, so each symbol is as tall as a caption letter.
constexpr qreal captionPointSize = 10;

QLabel *captionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The font is derived from the parent's font at caption size.
    label->setFont(ControlFonts::systemFont(parent->font(), captionPointSize));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    return label;
}

// A caption line: a symbol as large as a caption letter, then the text.
QWidget *captionLine(QWidget *parent, const QString &name, QLabel *&symbol, QLabel *&text)
{
    auto *line = new QWidget(parent);
    // The text label's name is derived from the line's: "previewHeader.notes" gives
    // "previewHeader.notesText".
    line->setObjectName(name);
    symbol = new QLabel(line);
    symbol->setAlignment(Qt::AlignCenter);
    text = captionLabel(line);
    text->setObjectName(name + QStringLiteral("Text"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol is top-aligned so it stays beside the first line when the text wraps.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return line;
}

// Only http and https pass, case-insensitively: "HTTPS" passes, "file" or "mailto" do not.
bool isLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

}

PreviewMetadataHeader::PreviewMetadataHeader(PreviewPaneModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_icon(new QLabel(this))
    , m_fileName(new LineLimitedLabel(2, this))
    , m_badge(new FileTypeBadge(this))
    , m_kind(new LineLimitedLabel(1, this))
    , m_openButton(new QPushButton(QStringLiteral("Open"), this))
    , m_tags(new PreviewTagRow(this))
    , m_divider(new QFrame(this))
    , m_details(new QWidget(this))
    , m_detailsLayout(new QVBoxLayout(m_details))
{
    setObjectName(QStringLiteral("previewHeader"));

    m_icon->setObjectName(QStringLiteral("previewHeader.icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    // The icon is kept out of the accessibility tree; the file name label carries the result's
    // name.
    ViewAccessibility::hide(m_icon);
    m_fileName->setObjectName(QStringLiteral("previewHeader.fileName"));
    m_fileName->setFont(ControlFonts::systemFont(font(), 14, QFont::DemiBold));
    m_fileName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AdaptiveTextColor::attach(m_fileName, VeltoraColors::textPrimary);
    m_badge->setObjectName(QStringLiteral("previewHeader.badge"));
    m_kind->setObjectName(QStringLiteral("previewHeader.kind"));
    m_kind->setFont(ControlFonts::systemFont(font(), 10.5, QFont::Medium));
    m_kind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AdaptiveTextColor::attach(m_kind, VeltoraColors::textSecondary);

    m_openButton->setObjectName(QStringLiteral("previewHeader.open"));
    m_openButton->setFont(ControlFonts::systemFont(font(), 11, QFont::Medium));
    m_openButton->setToolTip(QStringLiteral("Open message link"));
    m_openButton->setAccessibleName(QStringLiteral("Open"));
    m_openButton->setAccessibleDescription(QStringLiteral("Open message link"));
    m_openButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Stays hidden until showTitleRow finds a web link for the current result.
    m_openButton->hide();
    connect(m_openButton, &QPushButton::clicked, this, &PreviewMetadataHeader::openMessageLink);

    auto *kindRow = new QHBoxLayout;
    kindRow->setSpacing(8);
    kindRow->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
    kindRow->addWidget(m_kind, 1, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    names->addWidget(m_fileName);
    names->addLayout(kindRow);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_icon, 0, Qt::AlignTop);
    titleRow->addLayout(names, 1);
    titleRow->addSpacing(8);
    titleRow->addWidget(m_openButton, 0, Qt::AlignTop);

    m_coverage = captionLine(this, QStringLiteral("previewHeader.coverage"), m_coverageSymbol, m_coverageText);
    m_notes = captionLine(this, QStringLiteral("previewHeader.notes"), m_notesSymbol, m_notesText);
    // Only the notes text can be selected; the coverage text cannot.
    m_notesText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Caption lines, divider and details start hidden; showLines and showDetailRows show them once
    // they have content.
    m_coverage->hide();
    m_notes->hide();

    m_divider->setObjectName(QStringLiteral("previewHeader.divider"));
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(1);
    m_divider->hide();
    m_details->setObjectName(QStringLiteral("previewHeader.details"));
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailsLayout->setSpacing(6);
    m_details->hide();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(10);
    stack->addLayout(titleRow);
    stack->addWidget(m_tags);
    stack->addWidget(m_coverage);
    stack->addWidget(m_notes);
    stack->addWidget(m_divider);
    stack->addWidget(m_details);

    // With a null model no signal is connected and refresh returns early, so the header stays
    // empty. Each of the five signals triggers a full refresh.
    if (model) {
        for (auto changed : {&PreviewPaneModel::metadataChanged, &PreviewPaneModel::slideCountChanged,
                             &PreviewPaneModel::mailMessageChanged, &PreviewPaneModel::pageCoverageChanged,
                             &PreviewPaneModel::extractionNotesChanged})
            connect(model, changed, this, &PreviewMetadataHeader::refresh);
    }
    // Runs before any result is set, so the icon is drawn for an empty file type.
    showSymbols();
}

void PreviewMetadataHeader::setResult(const SearchResult &result)
{
    // An equal result skips the refresh; changed data for the same result arrives through the
    // model's signals instead.
    if (m_result == result)
        return;
    m_result = result;
    refresh();
}

void PreviewMetadataHeader::refresh()
{
    // Both are needed: every show step below dereferences the result and reads the model.
    if (!m_result || !m_model)
        return;
    showTitleRow();
    // Tags are rebuilt on every refresh; values the model has not loaded are simply left out.
    m_tags->setTags(PreviewHeaderContent::tags(*m_result, m_model->metadata(), m_model->slideCount(),
                                               m_model->mailMessage()));
    showLines();
    showDetailRows(PreviewHeaderContent::detailItems(*m_result, m_model->metadata(), m_model->mailMessage()));
    // Redrawn here because the file-type icon depends on the result just shown.
    showSymbols();
}

void PreviewMetadataHeader::showTitleRow()
{
    const SearchResult &result = *m_result;
    m_fileName->setFullText(result.fileName);
    m_fileName->setAccessibleName(result.fileName);
    m_badge->setFileType(result.fileType);
    const std::optional<QString> &kind = m_model->metadata().kind;
    // An empty kind string is hidden just like a missing one.
    const bool showsKind = kind && !kind->isEmpty();
    m_kind->setFullText(showsKind ? *kind : QString());
    m_kind->setVisible(showsKind);
    // The link is stored for openMessageLink, and the button is visible exactly when there is one;
    // its scheme is checked again at the click.
    m_openLink = emailWebLinkURL(result);
    m_openButton->setVisible(m_openLink.has_value());
}

void PreviewMetadataHeader::showLines()
{
    const std::optional<QString> &coverage = m_model->pageCoverage();
    // The coverage line shows for any present value, even an empty one, whereas the notes line
    // below also needs non-empty text.
    m_coverage->setVisible(coverage.has_value());
    m_coverageText->setText(coverage.value_or(QString()));
    m_coverageText->setAccessibleName(coverage.value_or(QString()));

    const std::optional<QString> &notes = m_model->extractionNotes();
    const bool showsNotes = notes && !notes->isEmpty();
    m_notes->setVisible(showsNotes);
    m_notesText->setText(showsNotes ? PreviewHeaderContent::indexingNotesText(m_result->fileType, *notes) : QString());
    m_notesText->setAccessibleName(showsNotes ? PreviewHeaderContent::indexingNotesAccessibleName(*notes)
                                              : QString());
}

void PreviewMetadataHeader::showDetailRows(const QList<PreviewFileDetailItem> &items)
{
    // Equal items skip the rebuild, so refreshes caused by other signals do not delete and
    // recreate the rows.
    if (items == m_detailItems)
        return;
    m_detailItems = items;
    // takeAt(0) until it returns null empties the layout; each row widget is deleted along with
    // its layout item.
    while (QLayoutItem *item = m_detailsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PreviewFileDetailItem &item : items)
        m_detailsLayout->addWidget(new PreviewDetailRow(item, m_details));
    // Divider and details show together, and only when there is at least one row.
    m_divider->setVisible(!items.isEmpty());
    m_details->setVisible(!items.isEmpty());
}

void PreviewMetadataHeader::showSymbols()
{
    const auto symbolPixmap = [this](const QString &symbol, qreal pointSize, const QColor &color) {
        // The square's side is the pixel size of the system font at that point size; the pixmap is
        // rendered at the widget's device pixel ratio.
        const int side = QFontInfo(ControlFonts::systemFont(font(), pointSize)).pixelSize();
        return SymbolIcon::pixmap(symbol, QSize(side, side), color, devicePixelRatioF());
    };
    const QString fileType = m_result ? m_result->fileType : QString();
    m_icon->setPixmap(symbolPixmap(FileTypeStyle::icon(fileType), 14,
                                   FileTypeStyle::iconColor(fileType).resolved(palette())));
    const QColor secondary = VeltoraColors::textSecondary.resolved(palette());
    m_coverageSymbol->setPixmap(symbolPixmap(QStringLiteral("doc.text.magnifyingglass"), captionPointSize, secondary));
    m_notesSymbol->setPixmap(symbolPixmap(QStringLiteral("info.circle"), captionPointSize, secondary));
    // The button's icon is sized to the button font's pixel height and drawn in the palette's
    // ButtonText colour.
    const int buttonSymbol = QFontInfo(m_openButton->font()).pixelSize();
    m_openButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("arrow.up.forward.square"),
                                                   QSize(buttonSymbol, buttonSymbol),
                                                   palette().color(QPalette::ButtonText), devicePixelRatioF())));
    m_openButton->setIconSize(QSize(buttonSymbol, buttonSymbol));
    // A plain HLine frame draws in its WindowText colour, so that role is set to the soft stroke.
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::WindowText, VeltoraColors::strokeSoft.resolved(palette()));
    m_divider->setPalette(dividerPalette);
}

void PreviewMetadataHeader::openMessageLink()
{
    // Checked again at the click: only a web address is ever handed to the desktop.
    if (m_openLink && isLink(*m_openLink))
        QDesktopServices::openUrl(*m_openLink);
}

void PreviewMetadataHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is filled first, then a one-pixel line in the stroke colour along the bottom
    // edge.
    painter.fillRect(rect(), VeltoraColors::panelMutedBackground.resolved(palette()));
    painter.fillRect(QRect(0, height() - 1, width(), 1), VeltoraColors::strokeSoft.resolved(palette()));
}

void PreviewMetadataHeader::changeEvent(QEvent *event)
{
    // Palette and font changes alter symbol colours and pixel sizes, so the symbols are redrawn;
    // the base handler still runs afterwards.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        showSymbols();
    QWidget::changeEvent(event);
}
