#pragma once

#include "App/Search/SearchProgressState.h"
#include "App/Views/Throttle.h"
#include "Model/IndexHealth.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActivitySpinner;
class IndexCoordinator;
class IssueDetailsPopover;
class LinearProgressBar;
class OCRDetailsPopover;
class QLabel;
class StripButton;

// The single line along the bottom of the main window that says what the index is doing:
// documents indexed (and whether indexing runs), mail messages, rows shown, failed files,
// files awaiting deep OCR, the last indexing error, and at the right end the progress of
// the running search and scan, or else the identical files being checked, the OCR page, or
// when the last scan finished. The failed-files badge asks the window for its list; the
// awaiting-OCR badge, the OCR page and the issue button open their detail popovers.
// Changes reach the screen at most once per refreshInterval, so a scan that publishes its
// health many times a second repaints the strip a few times a second.
class StatusStripView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 30;
    static constexpr std::chrono::milliseconds refreshInterval {200};

    // `sleep` is the clock of the refreshes, which also turn the spinners (real by default).
    explicit StatusStripView(QWidget *parent = nullptr, Throttle::Sleep sleep = {});
    ~StatusStripView() override;

    // Shows the coordinator's health from now on.
    void observe(IndexCoordinator *coordinator);

    const IndexHealth &health() const { return m_health; }
    void setHealth(const IndexHealth &health);
    // Mail messages kept in the index.
    void setMailMessageCount(qint64 count);
    // Result rows the result list displays.
    void setVisibleResultCount(qint64 count);
    // The running search's progress; one with an empty title counts as none.
    void setSearchProgress(const std::optional<SearchProgressState> &progress);

    // Without an action the failed-files badge still shows and does nothing.
    void setOnShowFailedFiles(std::function<void()> action);
    // Without an action the issue details offer no "Show Console".
    void setOnShowConsole(std::function<void()> action);

    bool showingIssue() const { return m_showingIssue; }
    void setShowingIssue(bool showing);
    bool showingOCRDetails() const { return m_showingOCRDetails; }
    void setShowingOCRDetails(bool showing);

    IssueDetailsPopover *issueDetails() const { return m_issueDetails; }
    OCRDetailsPopover *ocrDetails() const { return m_ocrDetails; }

    // The percentage a search progress shows for a fraction: the fraction times 100,
    // truncated toward zero; none for a fraction that is not finite or out of range.
    static std::optional<qint64> percentage(double fraction);

    QSize sizeHint() const override;

signals:
    void showingIssueChanged(bool showing);
    void showingOCRDetailsChanged(bool showing);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Elements;

    void build();
    // Brings every element up to the current fields.
    void apply();
    enum class Popover { none, issue, ocr };
    // opened: the popover the person has just opened, which shows whether or not the window is
    // active yet.
    void applyPopovers(Popover opened = Popover::none);
    // The person clicked the popover's control.
    void open(Popover popover);
    bool searchProgressShown() const;

    IndexHealth m_health;
    qint64 m_mailMessageCount = 0;
    qint64 m_visibleResultCount = 0;
    std::optional<SearchProgressState> m_searchProgress;
    std::function<void()> m_onShowFailedFiles;
    std::function<void()> m_onShowConsole;
    bool m_showingIssue = false;
    bool m_showingOCRDetails = false;
    QPointer<IndexCoordinator> m_coordinator;

    std::unique_ptr<Elements> m_elements;
    QList<std::function<void()>> m_repaintSymbols;
    IssueDetailsPopover *m_issueDetails = nullptr;
    OCRDetailsPopover *m_ocrDetails = nullptr;
    std::unique_ptr<Throttle> m_refresh;
};
