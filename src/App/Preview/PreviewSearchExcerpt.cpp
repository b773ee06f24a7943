/*
 * Shows the result's snippet under a caption with an optional page button, and keeps that button
 * in step with the pane model. The button is recomputed when the result changes and whenever the
 * model reports a new passage page or located passage. It appears only for a PDF result whose
 * snippet is the passage the model last located, and clicking it asks the model to go to that
 * passage.
 */
#include "App/Preview/PreviewSearchExcerpt.h"

#include "App/Preview/PreviewLinkButton.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/LineLimitedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PreviewSearchExcerpt::PreviewSearchExcerpt(PreviewPaneModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_heading(new QLabel(QStringLiteral("Search excerpt"), this))
    , m_passageButton(new PreviewLinkButton(QString(), this))
    , m_snippet(new LineLimitedLabel(snippetLines, this))
{
    setObjectName(QStringLiteral("previewExcerpt"));
    m_heading->setObjectName(QStringLiteral("previewExcerpt.heading"));
    m_heading->setFont(ControlFonts::systemFont(font(), 10));
    AdaptiveTextColor::attach(m_heading, VeltoraColors::textSecondary);

    m_passageButton->setObjectName(QStringLiteral("previewExcerpt.goToPage"));
    m_passageButton->setFont(ControlFonts::systemFont(font(), 10));
    m_passageButton->hide();
    // The QPointer may have been cleared, in which case a click does nothing.
    connect(m_passageButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->goToPassage();
    });

    m_snippet->setObjectName(QStringLiteral("previewExcerpt.snippet"));
    m_snippet->setFont(ControlFonts::systemFont(font(), 12));
    m_snippet->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_snippet->setAccessibleName(QStringLiteral("Search excerpt"));
    AdaptiveTextColor::attach(m_snippet, VeltoraColors::textPrimary);

    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(m_heading);
    headingRow->addStretch();
    headingRow->addWidget(m_passageButton);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(6);
    stack->addLayout(headingRow);
    stack->addWidget(m_snippet);

    // Without a model nothing is connected, and passageButtonPage() returns none, so the button
    // stays hidden.
    if (model) {
        for (auto changed : {&PreviewPaneModel::passagePageChanged, &PreviewPaneModel::locatedPassageChanged})
            connect(model, changed, this, &PreviewSearchExcerpt::showPassageButton);
    }
}

// A query of spaces alone fails even with a snippet, and a query "cat" fails for a result whose
// snippet is empty.
bool PreviewSearchExcerpt::appliesTo(const SearchResult &result, const QString &searchQuery)
{
    return !searchQuery.trimmed().isEmpty() && !result.snippet.isEmpty();
}

void PreviewSearchExcerpt::setResult(const SearchResult &result)
{
    // The same result again leaves the label and the button untouched.
    if (m_result == result)
        return;
    m_result = result;
    m_snippet->setFullText(result.snippet);
    m_snippet->setAccessibleDescription(result.snippet);
    showPassageButton();
}

std::optional<qint64> PreviewSearchExcerpt::passageButtonPage() const
{
    // The file type is compared in lower case, so "PDF" and "pdf" both qualify.
    if (!m_result || !m_model || m_result->fileType.toLower() != u"pdf")
        return std::nullopt;
    // A passage located for another result, or none at all, hides the button, so a page found for
    // the previous selection never labels this one.
    if (m_model->locatedPassage() != m_result->snippet)
        return std::nullopt;
    return m_model->passagePage();
}

void PreviewSearchExcerpt::showPassageButton()
{
    const std::optional<qint64> page = passageButtonPage();
    // The text changes only while a page exists; a hidden button keeps its last text.
    if (page)
        m_passageButton->setText(QStringLiteral("Go to page ") + QString::number(*page));
    m_passageButton->setVisible(page.has_value());
}

void PreviewSearchExcerpt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::elevatedCardBackground.resolved(palette()));
}
