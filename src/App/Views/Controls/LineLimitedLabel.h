#pragma once

#include <QLabel>

// A word-wrapped, selectable plain-text label that shows at most a number of lines at the
// width it is given, the last of them ending in "…" when the text goes on, and asks for
// the height of the lines it shows. The whole text stays available as fullText().
class LineLimitedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maximumLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    int maximumLines() const { return m_maximumLines; }
    // Whether the lines shown leave some of the text out.
    bool isTruncated() const { return m_truncated; }

    // The lines of text at width, at most maximumLines of them.
    QStringList linesFor(int width, bool *truncated = nullptr) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showLines();
    int heightForLines(int lines) const;

    QString m_fullText;
    int m_maximumLines;
    bool m_truncated = false;
};
