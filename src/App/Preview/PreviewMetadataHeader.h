#pragma once

#include "App/Preview/PreviewFileDetailItem.h"
#include "Model/SearchResult.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class LineLimitedLabel;
class FileTypeBadge;
class PreviewPaneModel;
class PreviewTagRow;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The top of the preview pane: the file's type symbol, name, badge and kind (with "Open"
// for a message that has a web address), its facts as coloured tags, the indexed pages'
// coverage and the indexing notes, and labelled rows of the file's own metadata. Everything
// comes from the result and what the pane model has loaded; a value the model publishes
// later appears in place.
class PreviewMetadataHeader final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewMetadataHeader(PreviewPaneModel *model, QWidget *parent = nullptr);

    void setResult(const SearchResult &result);
    const std::optional<SearchResult> &result() const { return m_result; }

    // The message link that "Open" opens; absent while the button is hidden.
    const std::optional<QUrl> &openLink() const { return m_openLink; }
    const QList<PreviewFileDetailItem> &shownDetailItems() const { return m_detailItems; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void showTitleRow();
    void showSymbols();
    void showLines();
    void showDetailRows(const QList<PreviewFileDetailItem> &items);
    void openMessageLink();

    QPointer<PreviewPaneModel> m_model;
    std::optional<SearchResult> m_result;
    std::optional<QUrl> m_openLink;
    QList<PreviewFileDetailItem> m_detailItems;

    QLabel *m_icon;
    LineLimitedLabel *m_fileName;
    FileTypeBadge *m_badge;
    LineLimitedLabel *m_kind;
    QPushButton *m_openButton;
    PreviewTagRow *m_tags;
    QWidget *m_coverage;
    QLabel *m_coverageSymbol;
    QLabel *m_coverageText;
    QWidget *m_notes;
    QLabel *m_notesSymbol;
    QLabel *m_notesText;
    QFrame *m_divider;
    QWidget *m_details;
    QVBoxLayout *m_detailsLayout;
};
