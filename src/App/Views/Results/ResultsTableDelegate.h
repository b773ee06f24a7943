#pragma once

#include "App/Views/RowButtons.h"
#include "Model/DuplicateGroupKey.h"

#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>

class ResultsTableModel;
class SearchViewModel;

// Draws the cells of the result table: the name cell's three lines with its selection bar
// and badges, the type badge, and the one-line texts of the other columns. The "N copies"
// button of a row with identical files is drawn in the cell and pressed through the
// delegate. Every row is three lines high; the fonts and the height are worked out once
// per font.
class ResultsTableDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Where the parts of a name cell lie, for painting and for hit tests.
    struct NameLayout {
        QRect bar;
        QRect name;
        QString nameText;
        QRect copies;
        QString copiesText;
        QRect ocrBadge;
        QRect termsBadge;
        QString termsText;
        QRect folder;
        QString folderText;
        QRect context;
        QString contextText;
        bool contextFromReason = false;
    };

    static const QString ocrBadgeText;
    static const QString ocrBadgeToolTip;

    ResultsTableDelegate(SearchViewModel *search, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The height of every row for the font.
    int rowHeight(const QFont &base) const;
    NameLayout nameLayout(const QStyleOptionViewItem &option, const QModelIndex &index) const;

signals:
    void duplicateGroupRequested(const DuplicateGroupKey &key);

private:
    struct Fonts {
        QFont base;
        QFont name;
        QFont nameSelected;
        QFont badge;
        QFont ocr;
        QFont terms;
        QFont line;
        QFont reason;
        QFont cell;
        QFont cellSelected;
        int nameHeight = 0;
        int lineHeight = 0;
        int badgeHeight = 0;
        int rowHeight = 0;
    };
    const Fonts &fonts(const QFont &base) const;

    void paintName(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPointer<SearchViewModel> m_search;
    mutable Fonts m_fonts;
    RowButtons m_buttons;
};
