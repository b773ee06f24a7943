/*
 * Builds the footer's find group and keeps it a view of the pane model: typing writes the query
 * into the model, and the model's change signals redraw the field, the clear button and the match
 * label. The model is held through a QPointer, so once it is destroyed the handlers stop writing
 * and the label falls back to what an empty query shows. The match label's colour is resolved
 * against the palette each time the label is redrawn, and a palette change redraws it.
 */
#include "App/Preview/PreviewFindControls.h"

#include "App/Preview/PreviewControlTexts.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The platform's tertiary text: fainter than the secondary.
const AdaptiveColor tertiaryForeground {QColor(0, 0, 0, 66), QColor(255, 255, 255, 64)};

// Asks for 190 pixels and takes any width from 150 up.
class FindField final : public QLineEdit {
public:
    explicit FindField(QWidget *parent)
        : QLineEdit(parent)
    {
        setMinimumWidth(150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(190, QLineEdit::sizeHint().height()); }
};

}

PreviewFindControls::PreviewFindControls(PreviewPaneModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(new FindField(this))
    , m_clear(new PlainSymbolButton(QStringLiteral("Clear preview search"), QStringLiteral("xmark.circle.fill"), 11,
                                    tertiaryForeground, this))
    , m_matchLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("previewFooter.find"));
    m_field->setObjectName(QStringLiteral("previewFooter.findField"));
    m_field->setPlaceholderText(QStringLiteral("Find in preview"));
    m_field->setAccessibleName(QStringLiteral("Find in preview"));
    m_field->setFont(ControlFonts::systemFont(font(), 12, QFont::Medium));
    // The built-in clear button stays off; m_clear does that job and clears the model's query
    // instead of only the field.
    m_field->setClearButtonEnabled(false);

    m_clear->setObjectName(QStringLiteral("previewFooter.clearFind"));
    m_clear->setHint(QStringLiteral("Clear preview search"));
    m_clear->hide();

    m_matchLabel->setObjectName(QStringLiteral("previewFooter.matchLabel"));
    m_matchLabel->setTextFormat(Qt::PlainText);
    QFont labelFont = ControlFonts::monospacedSystemFont(10);
    labelFont.setWeight(QFont::Medium);
    m_matchLabel->setFont(labelFont);
    m_matchLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    row->addWidget(m_matchLabel, 0, Qt::AlignVCenter);

    // The field edits the model's query and never holds one of its own.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires only for the user's own edits, not for the setText in showFindQuery, so
        // writing the model's query back into the field does not loop back into the model.
        if (m_model)
            m_model->setFindQuery(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &PreviewFindControls::submitted);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->clearFindQuery();
    });
    if (model) {
        connect(model, &PreviewPaneModel::findQueryChanged, this, &PreviewFindControls::showFindQuery);
        // Each of these four signals changes an input of matchLabel, so any one of them redraws
        // the label.
        for (auto changed : {&PreviewPaneModel::findQueryChanged, &PreviewPaneModel::matchCountChanged,
                             &PreviewPaneModel::currentMatchChanged, &PreviewPaneModel::previewTextLayerEmptyChanged})
            connect(model, changed, this, &PreviewFindControls::showMatchLabel);
    }
    showFindQuery();
    showMatchLabel();
}

void PreviewFindControls::showFindQuery()
{
    const QString query = m_model ? m_model->findQuery() : QString();
    // Setting only a text that differs keeps the cursor and selection of the user's own edit,
    // which setText would otherwise reset.
    if (m_field->text() != query)
        m_field->setText(query);
    m_clear->setVisible(!query.isEmpty());
}

void PreviewFindControls::showMatchLabel()
{
    const PreviewMatchLabelText label =
        m_model ? PreviewControlTexts::matchLabel(m_model->matchCount(), m_model->currentMatch(), m_model->findQuery(),
                                                  m_model->previewTextLayerEmpty())
                : PreviewControlTexts::matchLabel(0, 0, QString(), false);
    m_matchLabel->setText(label.text);
    m_matchLabel->setToolTip(label.helpText);
    m_matchLabel->setAccessibleName(label.text);
    m_matchLabel->setAccessibleDescription(label.helpText);
    m_matchLabelIsError = label.isError;
    QPalette labelPalette = m_matchLabel->palette();
    const AdaptiveColor &color = label.isError ? VeltoraColors::error : VeltoraColors::textSecondary;
    // The colour is resolved against this widget's palette and written into a copy of the label's
    // palette, so the label's other colour roles stay as they were.
    labelPalette.setColor(QPalette::WindowText, color.resolved(palette()));
    m_matchLabel->setPalette(labelPalette);
}

void PreviewFindControls::changeEvent(QEvent *event)
{
    // A switch between light and dark appearance arrives as a palette change; redrawing resolves
    // the label colour anew.
    if (event->type() == QEvent::PaletteChange)
        showMatchLabel();
    QWidget::changeEvent(event);
}
