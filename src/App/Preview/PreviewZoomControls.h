#pragma once

#include <QWidget>

class PlainSymbolButton;
class PreviewControlActions;
class QLabel;

// The footer's zoom group: zoom out, the zoom level as a percentage, zoom in. The buttons
// follow their actions; the label shows whatever level it is given.
class PreviewZoomControls final : public QWidget {
    Q_OBJECT

public:
    static constexpr int percentageWidth = 34;

    explicit PreviewZoomControls(const PreviewControlActions &actions, QWidget *parent = nullptr);

    void setZoomLevel(double zoomLevel);

    PlainSymbolButton *zoomOutButton() const { return m_zoomOut; }
    PlainSymbolButton *zoomInButton() const { return m_zoomIn; }
    QLabel *percentageLabel() const { return m_percentage; }

private:
    PlainSymbolButton *m_zoomOut;
    QLabel *m_percentage;
    PlainSymbolButton *m_zoomIn;
};
