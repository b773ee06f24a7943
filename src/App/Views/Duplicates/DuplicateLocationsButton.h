#pragma once

#include "Model/DuplicateMatchInfo.h"

#include <QToolButton>

// The small "N copies" button beside a result's file name; pressing it asks for the sheet
// that lists every indexed location of the identical file (showRequested).
class DuplicateLocationsButton final : public QToolButton {
    Q_OBJECT

public:
    explicit DuplicateLocationsButton(const DuplicateMatchInfo &info, QWidget *parent = nullptr);

    const DuplicateMatchInfo &info() const { return m_info; }

signals:
    void showRequested(const DuplicateGroupKey &key);

private:
    DuplicateMatchInfo m_info;
};
