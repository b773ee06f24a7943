#pragma once

#include "App/Preview/PreviewNavigationAction.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PreviewControlActions;
class PreviewFindControls;
class PreviewNavigationButtons;
class PreviewPaneModel;
class PreviewZoomControls;
class QHBoxLayout;
class QVBoxLayout;

// The bottom of the preview pane: find, match navigation and zoom. All three groups stand
// in one row when the pane is wide enough for the row's preferred width; otherwise the find
// group takes a row of its own above the other two. The footer is present with or without
// a selected result; without one only the zoom works.
//
// The zoom level is the pane's (its setting); the footer shows it and asks for a new one
// through zoomLevelChanged. Its actions go into the window, so their keys work everywhere in it.
class PreviewFooter final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)

public:
    static constexpr double zoomStep = 0.1;

    explicit PreviewFooter(PreviewPaneModel *model, QWidget *parent = nullptr);

    // Without a result the find field and the match commands are disabled.
    void setHasResult(bool hasResult);
    bool hasResult() const { return m_hasResult; }
    // The query of the search the person ran: the seed of a blank find query.
    void setSearchQuery(const QString &searchQuery);
    const QString &searchQuery() const { return m_searchQuery; }

    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoomLevel);

    // Navigates to the match; a blank find query is first seeded from the search query, and
    // when it stays blank the find field takes the focus instead.
    void ensureFindQueryAndNavigate(PreviewNavigationAction action);
    // Find in Preview: seeds a blank find query, then focuses the field.
    void focusFindField();

    PreviewControlActions &actions() const { return *m_actions; }
    PreviewFindControls *findControls() const { return m_find; }
    PreviewNavigationButtons *navigationButtons() const { return m_navigation; }
    PreviewZoomControls *zoomControls() const { return m_zoom; }
    // Whether the three groups stand in one row.
    bool isWide() const { return m_wide; }

    QSize minimumSizeHint() const override;

signals:
    void zoomLevelChanged(double zoomLevel);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int wideRowWidth() const;
    void chooseArrangement();
    void arrange(bool wide);
    void showHasResult();
    void stepZoom(double step);
    void updateZoomActions();

    QPointer<PreviewPaneModel> m_model;
    PreviewControlActions *m_actions;
    PreviewFindControls *m_find;
    PreviewNavigationButtons *m_navigation;
    PreviewZoomControls *m_zoom;
    QVBoxLayout *m_stack;
    QHBoxLayout *m_firstRow;
    QHBoxLayout *m_secondRow;
    bool m_wide = true;
    bool m_hasResult = false;
    QString m_searchQuery;
    double m_zoomLevel = 1.0;
};
