#pragma once

#include <QTextEdit>

// The read-only page of the text preview: black text on white in either appearance, 24
// points of margin, and a magnification that scales the type. Magnification is the
// document's font size, not a transform, so lines rewrap to the width as they grow.
class PreviewTextView : public QTextEdit {
    Q_OBJECT

public:
    static constexpr double basePointSize = 18.0;
    static constexpr double margin = 24.0;

    explicit PreviewTextView(QWidget *parent = nullptr);

    double magnification() const { return m_magnification; }
    // Scales the type without scrolling; PreviewZoomCenter keeps the centre in view.
    void setMagnification(double magnification);

    // The stretch of text in the viewport, widened to whole blocks: [start, end).
    std::pair<qsizetype, qsizetype> visibleTextRange() const;

signals:
    // The shown stretch of text may have changed: scrolled, resized, rewrapped.
    void visibleTextChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double m_magnification = 1.0;
};
