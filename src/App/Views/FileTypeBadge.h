#pragma once

#include <QWidget>

class QPainter;

// The small capsule with a file type's name, shown in the result table and the preview
// header. Delegates that draw badges inside table cells call paint() directly, so the
// widget and the table always look the same.
class FileTypeBadge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString fileType READ fileType WRITE setFileType)
    Q_PROPERTY(bool emphasized READ isEmphasized WRITE setEmphasized)
    Q_PROPERTY(bool increasedProminence READ hasIncreasedProminence WRITE setIncreasedProminence)

public:
    explicit FileTypeBadge(QWidget *parent = nullptr);
    FileTypeBadge(const QString &fileType, bool emphasized, QWidget *parent = nullptr);

    QString fileType() const { return m_fileType; }
    void setFileType(const QString &fileType);
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);
    // True while the badge sits on a selected, highlighted row.
    bool hasIncreasedProminence() const { return m_increasedProminence; }
    void setIncreasedProminence(bool increased);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The badge's font: the application font at the badge's point size, bold.
    static QFont badgeFont(const QFont &base);
    static QSize sizeFor(const QString &fileType, const QFont &base);
    // Draws the badge centred in rect with the look of FileTypeStyle::badgeLook.
    static void paint(QPainter &painter, const QRectF &rect, const QString &fileType, bool emphasized,
                      bool increasedProminence, const QPalette &palette, const QFont &base);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_fileType;
    bool m_emphasized = false;
    bool m_increasedProminence = false;
};
