/*
 * Builds the help window and keeps it in step with a HelpNavigation that holds the chosen topic
 * and the search query. User actions only write to the navigation: choosing a topic row, typing,
 * clearing, and clicking result cards or topic buttons. The two navigation signals then bring the
 * list, the field, the title and the content back in line. The scroll area's content is rebuilt as
 * a fresh widget on each change, and its scroll position is kept only while its identity stays the
 * same. m_copiedText remembers the last text put on the clipboard, so copy buttons read as copied
 * until the topic changes.
 */
#include "App/Help/HelpGuideView.h"

#include "App/Help/HelpCard.h"
#include "App/Help/HelpDivider.h"
#include "App/Help/HelpLinkLabel.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/HelpResultCard.h"
#include "App/Help/HelpSectionCard.h"
#include "App/Help/HelpSymbolLabel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/Logo/MaroviLogo.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// topicRole holds the topic as an int, and identifierRole holds its raw value with a "help."
// prefix; the heading row has neither.
constexpr int topicRole = Qt::UserRole;
constexpr int identifierRole = Qt::UserRole + 1;

// The sidebar's column, on the subtle background.
class SidebarPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the subtle background under the list, whose viewport sidebar() makes transparent.
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), VeltoraColors::subtleBackground.resolved(palette()));
    }
};

// The font comes from the parent, so parent must not be null.
QLabel *secondaryLabel(const QString &text, qreal pointSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ControlFonts::systemFont(parent->font(), pointSize));
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    return label;
}

QLabel *linkLabel(const QString &text, const QUrl &url, const QString &toolTip, qreal pointSize, QWidget *parent)
{
    auto *label = new HelpLinkLabel(text, url.toString(), toolTip, parent);
    label->setFont(ControlFonts::systemFont(parent->font(), pointSize));
    return label;
}

}

HelpGuideView::HelpGuideView(HelpNavigation &navigation, HelpGuide guide, HelpSupport::AppIdentity identity,
                             QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_guide(std::move(guide))
    , m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("help"));
    setWindowTitle(tr("Marovi Help"));
    setMinimumSize(minimumContentSize);
    resize(defaultSize);

    auto *main = new QWidget(this);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(header());
    mainColumn->addWidget(new HelpDivider(Qt::Horizontal, main));
    m_scroll = new QScrollArea(main);
    m_scroll->setObjectName(QStringLiteral("help.content"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mainColumn->addWidget(m_scroll, 1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar());
    row->addWidget(new HelpDivider(Qt::Vertical, this));
    row->addWidget(main, 1);

    // Escape anywhere in the window closes it, as the Done button does.
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    // Connected only after header() and sidebar() have made the field, clear button, title and
    // list the handlers touch. A new topic drops any query and forgets the copied text, so the
    // copy buttons start unmarked.
    connect(&m_navigation, &HelpNavigation::topicChanged, this, [this] {
        showTopicInList();
        m_navigation.setQuery(QString());
        m_copiedText.reset();
        showContent();
    });
    connect(&m_navigation, &HelpNavigation::queryChanged, this, [this] {
        // The field is written only when it differs, so typing does not get its cursor reset;
        // setText fires no textEdited, so this does not loop back into the navigation.
        if (m_search->text() != m_navigation.query())
            m_search->setText(m_navigation.query());
        showContent();
    });

    // The field, the list and the content start from whatever state the navigation already holds.
    m_search->setText(m_navigation.query());
    showTopicInList();
    showContent();
}

QWidget *HelpGuideView::sidebar()
{
    auto *panel = new SidebarPanel(this);
    panel->setObjectName(QStringLiteral("help.sidebar"));
    // The sidebar is fixed at 198 pixels wide; the main column takes the rest.
    panel->setFixedWidth(198);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(16, 16, 16, 16);
    heading->setSpacing(9);
    heading->addWidget(new MaroviLogo(32, panel));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *product = new QLabel(QStringLiteral("Marovi"), panel);
    product->setFont(ControlFonts::systemFont(font(), 15, QFont::DemiBold));
    names->addWidget(product);
    names->addWidget(secondaryLabel(tr("Help"), 12, panel));
    heading->addLayout(names, 1);
    column->addLayout(heading);

    m_topics = new QListWidget(panel);
    m_topics->setObjectName(QStringLiteral("help.topics"));
    m_topics->setAccessibleName(tr("Help topics"));
    m_topics->setFrameShape(QFrame::NoFrame);
    m_topics->viewport()->setAutoFillBackground(false);
    m_topics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_topics->setIconSize(QSize(16, 16));
    const QFont rowFont = ControlFonts::systemFont(font(), 13);
    // Row 0 is this heading, so each topic's row is its topic number plus one; showTopicInList
    // relies on that while allHelpTopics lists topics in numeric order.
    auto *explore = new QListWidgetItem(tr("Explore"), m_topics);
    // A heading is no topic: a click passes it by, and the arrow keys step over it.
    explore->setFlags(Qt::NoItemFlags);
    explore->setFont(ControlFonts::systemFont(font(), 11, QFont::DemiBold));
    // The heading item keeps a resolved colour rather than following the palette, so it is
    // coloured here and again on every palette change.
    colourHeading();
    for (HelpTopic topic : allHelpTopics) {
        auto *item = new QListWidgetItem(SymbolIcon::icon(m_guide.symbolName(topic)), m_guide.title(topic), m_topics);
        item->setData(topicRole, int(topic));
        item->setData(identifierRole, QStringLiteral("help.") + rawValue(topic));
        item->setFont(rowFont);
        // Row height is the font's line height plus 6 pixels above and 6 below; the width of 0
        // leaves the width to the list.
        item->setSizeHint(QSize(0, QFontMetrics(rowFont).height() + 6 + 6));
    }
    // showTopicInList blocks the list's signals, so this handler sees only user changes; an empty
    // selection changes nothing.
    connect(m_topics, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_topics->selectedItems();
        if (!selected.isEmpty())
            m_navigation.setTopic(HelpTopic(selected.first()->data(topicRole).toInt()));
    });
    auto *list = new QVBoxLayout;
    list->setContentsMargins(8, 0, 8, 0);
    list->addWidget(m_topics);
    column->addLayout(list, 1);

    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    // The link opens a mail draft addressed to support, and its tooltip says that nothing is sent.
    auto *contact = linkLabel(tr("Contact Support…"), HelpSupport::emailUrl(),
                              tr("Open an email to %1. Nothing is sent automatically.")
                                  .arg(QLatin1String(HelpSupport::supportAddress)),
                              12, panel);
    contact->setObjectName(QStringLiteral("help.contactSupport"));
    footer->addWidget(contact);
    footer->addWidget(secondaryLabel(tr("Guide available offline"), 11, panel));
    column->addLayout(footer);
    return panel;
}

QWidget *HelpGuideView::header()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(12);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    auto *box = new HelpCard(VeltoraColors::subtleBackground, 7, std::nullopt, block);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 8, 8, 8);
    boxRow->setSpacing(7);
    const QFont fieldFont = ControlFonts::systemFont(font(), 13);
    auto *glass = new HelpSymbolLabel(QStringLiteral("magnifyingglass"), QFontMetrics(fieldFont).height(),
                                      VeltoraColors::textSecondary, box);
    ViewAccessibility::hide(glass);
    boxRow->addWidget(glass);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("help.search"));
    m_search->setPlaceholderText(tr("Search Help"));
    m_search->setAccessibleName(tr("Search Help"));
    m_search->setFrame(false);
    m_search->setFont(fieldFont);
    // A transparent base lets the card's subtle background show through the frameless field.
    QPalette fieldPalette = m_search->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(fieldPalette);
    // textEdited fires only for user edits, so text pushed back from queryChanged does not set the
    // query again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_navigation.setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, &HelpGuideView::submitSearch);
    boxRow->addWidget(m_search, 1);
    m_clear = new PlainSymbolButton(tr("Clear Help search"), QStringLiteral("xmark.circle.fill"), 13,
                                    VeltoraColors::textSecondary, box);
    m_clear->setObjectName(QStringLiteral("help.clearSearch"));
    // Clearing goes through the navigation; queryChanged then empties the field and rebuilds the
    // content.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_navigation.setQuery(QString()); });
    boxRow->addWidget(m_clear);
    searchRow->addWidget(box, 1);
    auto *done = new QPushButton(tr("Done"), block);
    done->setObjectName(QStringLiteral("help.done"));
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    searchRow->addWidget(done);
    rows->addLayout(searchRow);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(block);
    m_title->setObjectName(QStringLiteral("help.title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ControlFonts::systemFont(font(), 22, QFont::Bold));
    ViewAccessibility::markHeading(m_title);
    titles->addWidget(m_title);
    m_subtitle = secondaryLabel(QString(), 12, block);
    m_subtitle->setObjectName(QStringLiteral("help.subtitle"));
    titles->addWidget(m_subtitle);
    rows->addLayout(titles);
    return block;
}

HelpTopic HelpGuideView::shownTopic() const
{
    // With no topic chosen, the view shows getting started, even though no list row is selected.
    return m_navigation.topic().value_or(HelpTopic::gettingStarted);
}

bool HelpGuideView::isSearching() const
{
    // A blank query is not a search, yet the clear button still shows for it, because showContent
    // checks the untrimmed text.
    return !m_navigation.query().trimmed().isEmpty();
}

QString HelpGuideView::scrollIdentity() const
{
    // Every search shares one identity, so typing on keeps the results' scroll position; each
    // topic has an identity of its own.
    return isSearching() ? QStringLiteral("search-results") : rawValue(shownTopic());
}

void HelpGuideView::showTopicInList()
{
    // The blocker keeps these changes from reaching itemSelectionChanged and writing back to the
    // navigation.
    const QSignalBlocker blocker(m_topics);
    m_topics->clearSelection();
    // Also drops the current item without selecting anything, so with no topic no row looks
    // focused.
    m_topics->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    if (const std::optional<HelpTopic> topic = m_navigation.topic()) {
        QListWidgetItem *item = m_topics->item(int(*topic) + 1);
        m_topics->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
}

void HelpGuideView::submitSearch()
{
    const QString trimmed = m_navigation.query().trimmed();
    if (trimmed.isEmpty())
        return;
    const QList<HelpTopic> matching = m_guide.matchingTopics(trimmed);
    // With no match, Return does nothing and the query stays.
    if (matching.isEmpty())
        return;
    // Choosing the topic clears the search; when the topic was already chosen nothing else
    // does, so the search is cleared here too.
    m_navigation.setTopic(matching.first());
    m_navigation.setQuery(QString());
}

void HelpGuideView::showContent()
{
    // The clear button shows for any text in the query, blank text included.
    m_clear->setVisible(!m_navigation.query().isEmpty());
    const bool searching = isSearching();
    if (searching) {
        // matchingTopics trims the query itself; one match gives "1 matching topic" and three give
        // "3 matching topics".
        const qsizetype count = m_guide.matchingTopics(m_navigation.query()).size();
        m_title->setText(tr("Search Help"));
        m_subtitle->setText(QString::number(count) + tr(" matching ") + (count == 1 ? tr("topic") : tr("topics")));
    } else {
        m_title->setText(m_guide.title(shownTopic()));
        m_subtitle->setText(m_guide.subtitle(shownTopic()));
    }

    const QString identity = scrollIdentity();
    // Read before the old content goes, because swapping in the new widget resets the scroll bar.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Made without a parent; setWidget below makes the scroll area its owner.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("help.scroll.") + identity);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    if (searching)
        addSearchResults(column);
    else
        addArticle(column);
    // The stretch keeps the cards at their natural height at the top when the content is shorter
    // than the view.
    column->addStretch(1);
    // The button that asked for this may stand in the old content: it goes once its click is over.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    // A new identity starts at the top; the same one (the search typed on) stays where it was.
    if (identity == m_shownIdentity)
        m_scroll->verticalScrollBar()->setValue(scrolled);
    m_shownIdentity = identity;
}

void HelpGuideView::addArticle(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    const HelpTopic topic = shownTopic();
    for (const HelpSection &section : m_guide.sections(topic)) {
        // Each card is given the copied text, so its copied mark survives the rebuild.
        auto *card = new HelpSectionCard(section, content);
        card->showCopied(m_copiedText);
        connect(card, &HelpSectionCard::copyRequested, this, &HelpGuideView::copy);
        column->addWidget(card);
    }

    const auto button = [this, content](const QString &text, const QString &name) {
        auto *button = new QPushButton(text, content);
        button->setObjectName(name);
        return button;
    };
    // Getting started offers two jumps, one to searching and one to indexing; like submitSearch,
    // each sets the topic and then clears the query.
    if (topic == HelpTopic::gettingStarted) {
        auto *row = new QHBoxLayout;
        auto *examples = button(tr("Search examples"), QStringLiteral("help.searchExamples"));
        connect(examples, &QPushButton::clicked, this, [this] {
            m_navigation.setTopic(HelpTopic::searching);
            m_navigation.setQuery(QString());
        });
        auto *ocr = button(tr("Understand OCR"), QStringLiteral("help.understandOCR"));
        connect(ocr, &QPushButton::clicked, this, [this] {
            m_navigation.setTopic(HelpTopic::indexing);
            m_navigation.setQuery(QString());
        });
        row->addWidget(examples);
        row->addWidget(ocr);
        row->addStretch(1);
        column->addLayout(row);
    }
    if (topic == HelpTopic::settings) {
        auto *settings = button(tr("Open Settings"), QStringLiteral("help.openSettings"));
        settings->setIcon(SymbolIcon::icon(QStringLiteral("gearshape")));
        // The view only emits settingsRequested; opening the settings is left to whoever listens.
        connect(settings, &QPushButton::clicked, this, &HelpGuideView::settingsRequested);
        column->addWidget(settings, 0, Qt::AlignLeft);
    }
    if (topic == HelpTopic::troubleshooting)
        column->addWidget(supportBlock());
    // Settings and troubleshooting both end with the privacy policy button, placed after their own
    // blocks.
    if (topic == HelpTopic::settings || topic == HelpTopic::troubleshooting) {
        auto *privacy = button(tr("Read Privacy Policy"), QStringLiteral("help.readPrivacyPolicy"));
        connect(privacy, &QPushButton::clicked, this, &HelpGuideView::privacyPolicyRequested);
        column->addWidget(privacy, 0, Qt::AlignLeft);
    }
}

QWidget *HelpGuideView::supportBlock()
{
    // The app info is computed once and used for the label, the button text and the copy, so all
    // three agree.
    const QString info = HelpSupport::appInfo(m_identity);
    // Created without a parent; adding it to the article's column reparents it.
    auto *block = new HelpCard(VeltoraColors::subtleBackground, 10);
    block->setObjectName(QStringLiteral("help.support"));
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(14, 14, 14, 14);
    lines->setSpacing(10);
    auto *infoLabel = new QLabel(info, block);
    infoLabel->setObjectName(QStringLiteral("help.appInfo"));
    infoLabel->setTextFormat(Qt::PlainText);
    infoLabel->setFont(ControlFonts::monospacedSystemFont(12));
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lines->addWidget(infoLabel);

    auto *row = new QHBoxLayout;
    // The button reads as copied only while the remembered clipboard text is exactly this info.
    auto *copyInfo = new QPushButton(m_copiedText == info ? tr("Copied App Info") : tr("Copy App Info"), block);
    copyInfo->setObjectName(QStringLiteral("help.copyAppInfo"));
    connect(copyInfo, &QPushButton::clicked, this, [this, info] { copy(info); });
    row->addWidget(copyInfo);
    auto *email = linkLabel(tr("Email Support…"), HelpSupport::emailUrl(),
                            tr("Open an email to %1. Nothing is sent automatically.")
                                .arg(QLatin1String(HelpSupport::supportAddress)),
                            13, block);
    email->setObjectName(QStringLiteral("help.emailSupport"));
    row->addWidget(email);
    row->addStretch(1);
    lines->addLayout(row);
    return block;
}

void HelpGuideView::addSearchResults(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    const QString trimmed = m_navigation.query().trimmed();
    const QList<HelpTopic> matching = m_guide.matchingTopics(trimmed);
    for (HelpTopic topic : matching) {
        auto *card = new HelpResultCard(m_guide.title(topic), m_guide.symbolName(topic),
                                        m_guide.searchExcerpt(topic, trimmed), content);
        // Exposes the card's topic as the "helpTopic" property, as its raw value.
        card->setProperty("helpTopic", rawValue(topic));
        // Opening a result sets its topic and clears the search; the topic change clears it too,
        // but not when the topic was already chosen.
        connect(card, &QAbstractButton::clicked, this, [this, topic] {
            m_navigation.setTopic(topic);
            m_navigation.setQuery(QString());
        });
        column->addWidget(card);
    }
    // Only an empty result list gets the no-matches block.
    if (!matching.isEmpty())
        return;

    auto *empty = new QWidget(content);
    empty->setObjectName(QStringLiteral("help.noMatches"));
    auto *parts = new QVBoxLayout(empty);
    parts->setContentsMargins(0, 12, 0, 12);
    parts->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    const QFont headingFont = ControlFonts::systemFont(font(), 16, QFont::DemiBold);
    auto *glass = new HelpSymbolLabel(QStringLiteral("magnifyingglass"), QFontMetrics(headingFont).height(),
                                      std::nullopt, empty);
    ViewAccessibility::hide(glass);
    heading->addWidget(glass);
    auto *title = new QLabel(tr("No matching Help topics"), empty);
    title->setFont(headingFont);
    heading->addWidget(title, 1);
    parts->addLayout(heading);
    auto *advice = secondaryLabel(tr("Try a shorter term such as OCR, mail, quotes, or backup. This field searches the "
                                     "guide; use the main window to search your documents."),
                                  13, empty);
    advice->setWordWrap(true);
    parts->addWidget(advice);
    auto *browse = new QPushButton(tr("Browse all topics"), empty);
    browse->setObjectName(QStringLiteral("help.browseAllTopics"));
    // Browsing drops the query, which brings back the chosen topic's article.
    connect(browse, &QPushButton::clicked, this, [this] { m_navigation.setQuery(QString()); });
    parts->addWidget(browse, 0, Qt::AlignLeft);
    column->addWidget(empty);
}

void HelpGuideView::copy(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first means a failed set cannot leave older, identical text behind to pass the
    // check below.
    clipboard->clear();
    clipboard->setText(text);
    // The clipboard reports no failure; what it holds afterwards tells.
    if (clipboard->text() != text)
        return;
    // Only a confirmed copy is remembered and marked; a failed one leaves the previous mark as it
    // was.
    m_copiedText = text;
    showCopied();
}

void HelpGuideView::showCopied()
{
    // Marks are updated on the existing widgets rather than by a rebuild, so scrolling and focus
    // stay where they are.
    for (auto *card : m_scroll->widget()->findChildren<HelpSectionCard *>())
        card->showCopied(m_copiedText);
    // The copy button is found by its object name; it exists only on the troubleshooting article.
    if (auto *copyInfo = m_scroll->widget()->findChild<QPushButton *>(QStringLiteral("help.copyAppInfo")))
        copyInfo->setText(m_copiedText == HelpSupport::appInfo(m_identity) ? tr("Copied App Info") : tr("Copy App Info"));
}

void HelpGuideView::colourHeading()
{
    // Item 0 is the Explore heading; the check covers a list without items.
    if (QListWidgetItem *heading = m_topics->item(0))
        heading->setForeground(VeltoraColors::textSecondary.resolved(palette()));
}

void HelpGuideView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // m_topics is checked because a palette change can arrive before sidebar() has created the
    // list.
    if (event->type() == QEvent::PaletteChange && m_topics)
        colourHeading();
}
