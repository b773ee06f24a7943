#pragma once

#include "Model/SearchResult.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class LineLimitedLabel;
class PreviewLinkButton;
class PreviewPaneModel;
class QLabel;

// The passage of the search that matched, below the preview header: the result's snippet
// as stored (no markup, no emphasis), on at most four selectable lines, under the caption
// "Search excerpt" and, for a PDF whose viewer found this passage, the button that jumps
// to its page.
class PreviewSearchExcerpt final : public QWidget {
    Q_OBJECT

public:
    static constexpr int snippetLines = 4;

    explicit PreviewSearchExcerpt(PreviewPaneModel *model, QWidget *parent = nullptr);

    // Whether the pane shows the excerpt for result: after a search that is not blank, and
    // only for a snippet that is not empty.
    static bool appliesTo(const SearchResult &result, const QString &searchQuery);

    void setResult(const SearchResult &result);
    const std::optional<SearchResult> &result() const { return m_result; }

    // "Go to page 7" while the PDF viewer has located the result's own snippet on a page.
    std::optional<qint64> passageButtonPage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPassageButton();

    QPointer<PreviewPaneModel> m_model;
    std::optional<SearchResult> m_result;
    QLabel *m_heading;
    PreviewLinkButton *m_passageButton;
    LineLimitedLabel *m_snippet;
};
