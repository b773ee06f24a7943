/*
 * Builds the deep OCR details popover and refreshes it from index health. The constructor stacks a
 * headline, the count of files awaiting OCR, a group for the current file (its name, a bar and the
 * pages checked), three fixed explanatory texts and a Close button. setHealth rewrites the count
 * and the current-file texts, shows that group only while the health carries OCR progress, and
 * refits the popover's fixed height. The two static text builders hold the wording, so it can be
 * produced from counts alone.
 */
#include "App/Views/Status/OCRDetailsPopover.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/VeltoraColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

OCRDetailsPopover::OCRDetailsPopover(QWidget *parent)
    : StatusDetailPopover(parent)
{
    setObjectName(QStringLiteral("status.ocrDetails"));
    QLabel *title = headline(tr("Making scanned pages searchable"));
    title->setObjectName(QStringLiteral("status.ocrDetails.title"));
    rows()->addWidget(title);

    // This text stays empty until the setHealth call at the end of the constructor fills it.
    m_awaiting = wrappingText(QString(), false, false);
    m_awaiting->setObjectName(QStringLiteral("status.ocrDetails.awaiting"));
    rows()->addWidget(m_awaiting);

    m_progressRows = new QWidget(this);
    m_progressRows->setObjectName(QStringLiteral("status.ocrDetails.progress"));
    auto *progressLayout = new QVBoxLayout(m_progressRows);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(12);
    m_fileName = wrappingText(QString(), false, false);
    // wrappingText parents each label to the popover itself. Moving the label into m_progressRows
    // lets setHealth hide the file name, bar and page count together by hiding that one widget.
    m_fileName->setParent(m_progressRows);
    m_fileName->setObjectName(QStringLiteral("status.ocrDetails.fileName"));
    // This is set after wrappingText, because wrappingText assigns its own font and would
    // otherwise replace this medium weight.
    m_fileName->setFont(ControlFonts::systemFont(font(), 13, QFont::Medium));
    m_fileName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_progress = new QProgressBar(m_progressRows);
    m_progress->setObjectName(QStringLiteral("status.ocrDetails.bar"));
    m_progress->setTextVisible(false);
    m_pagesChecked = wrappingText(QString(), true, false);
    m_pagesChecked->setParent(m_progressRows);
    m_pagesChecked->setObjectName(QStringLiteral("status.ocrDetails.pages"));
    progressLayout->addWidget(m_fileName);
    progressLayout->addWidget(m_progress);
    progressLayout->addWidget(m_pagesChecked);
    rows()->addWidget(m_progressRows);

    const QString powerSaver = tr("OCR yields while you search and during power-saver mode or elevated temperature. "
                                  "Use Pause Indexing in the sidebar to pause all indexing and OCR.");
    QLabel *what = wrappingText(tr("OCR reads words from scanned images so searches can find names and phrases "
                                   "inside them. It stores text, not another copy of the PDF or its page images."),
                                false, false);
    what->setObjectName(QStringLiteral("status.ocrDetails.what"));
    QLabel *batches = wrappingText(
        tr("Completed pages become searchable in small batches while OCR continues. The preview shows indexing "
           "coverage and can jump to a scanned page from its search excerpt. Saved checkpoints let interrupted "
           "files resume."),
        true, true);
    batches->setObjectName(QStringLiteral("status.ocrDetails.batches"));
    QLabel *yields = wrappingText(powerSaver, true, true);
    yields->setObjectName(QStringLiteral("status.ocrDetails.yields"));
    rows()->addWidget(what);
    rows()->addWidget(batches);
    rows()->addWidget(yields);

    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("status.ocrDetails.close"));
    // Close only emits closeRequested and does not hide the popover; hiding is left to whoever
    // listens to the signal.
    connect(close, &QPushButton::clicked, this, &OCRDetailsPopover::closeRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    rows()->addLayout(buttons);

    // Runs the normal refresh once with an empty health, so every text is filled and the height is
    // fitted before any real health arrives.
    setHealth(IndexHealth::empty);
}

QString OCRDetailsPopover::awaitingText(qint64 pendingFiles)
{
    // Only exactly 1 takes the singular. Zero and every other count take the plural: 3 gives "3
    // files have partial searchable text and await more OCR. This is a file count, not a page
    // count."
    const QString phrase = pendingFiles == 1 ? tr("file has partial searchable text and awaits")
                                             : tr("files have partial searchable text and await");
    return QString::number(pendingFiles) + u' ' + phrase
        + tr(" more OCR. This is a file count, not a page count.");
}

QString OCRDetailsPopover::pagesCheckedText(qint64 completedPages, qint64 totalPages)
{
    // The numbers appear as given, with no clamping. For 4 and 12 the text reads "4 of 12 pages
    // checked in this file. Pages with usable text are read directly."
    return QString::number(completedPages) + tr(" of ") + QString::number(totalPages)
        + tr(" pages checked in this file. Pages with usable text are read directly.");
}

void OCRDetailsPopover::setHealth(const IndexHealth &health)
{
    m_awaiting->setText(awaitingText(health.pendingDeepOCR));
    // When progress is absent, the earlier file name and page texts are left in place but hidden
    // with their group.
    m_progressRows->setVisible(health.ocrProgress.has_value());
    if (const std::optional<OCRProgress> &progress = health.ocrProgress) {
        m_fileName->setText(progress->fileName);
        // A file of no known pages shows an empty bar rather than none.
        const qint64 total = std::max<qint64>(progress->totalPages, 1);
        // QProgressBar takes int, so the page total is capped at the largest int. The total was
        // already raised to at least 1, so the range is never 0 to 0. With totalPages 0 the range
        // is 0 to 1 and the bar shows empty.
        m_progress->setRange(0, int(std::min<qint64>(total, std::numeric_limits<int>::max())));
        // The value is clamped into the bar's range. 15 completed of 12 shows 12, and a negative
        // count shows 0.
        m_progress->setValue(int(std::clamp<qint64>(progress->completedPages, 0, m_progress->maximum())));
        // The text uses the raw counts, so it can read "0 of 0" or "15 of 12" while the bar shows
        // the clamped values.
        m_pagesChecked->setText(pagesCheckedText(progress->completedPages, progress->totalPages));
    }
    // The popover has a fixed height, so it must be refitted whenever the progress rows appear or
    // disappear or when wrapped texts change their line count.
    fitHeight();
}
