#pragma once

#include "Model/IndexRoot.h"

#include <QWidget>

class QAbstractButton;

// One indexed location in the sidebar: its symbol, its name (a button that narrows the
// results to the location), its full path on at most two lines, and a button that asks to
// remove it. Nothing else about the location shows here.
class IndexedLocationCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;

    explicit IndexedLocationCard(const IndexRoot &root, QWidget *parent = nullptr);

    const IndexRoot &root() const { return m_root; }
    // "Entire Computer" for the whole computer, else the path's last component.
    static QString displayName(const IndexRoot &root);

    QAbstractButton *selectButton() const { return m_select; }
    QAbstractButton *removeButton() const { return m_remove; }

signals:
    void selectRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IndexRoot m_root;
    QAbstractButton *m_select = nullptr;
    QAbstractButton *m_remove = nullptr;
};
