#pragma once

#include <QPointer>
#include <QWidget>

// The part of the preview pane that holds the document's viewer: the table background
// around it and 12 points of padding on every side. It holds one viewer at a time; a new
// one replaces the last, which goes at once, so nothing it still had queued reaches the
// pane.
class PreviewViewerArea final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;

    explicit PreviewViewerArea(QWidget *parent = nullptr);

    QWidget *viewer() const { return m_viewer; }
    // Takes viewer over; none leaves the area empty.
    void setViewer(QWidget *viewer);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_viewer;
};
