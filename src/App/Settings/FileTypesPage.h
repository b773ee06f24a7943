#pragma once

#include "Model/FileTypeGroup.h"

#include <QWidget>

#include <map>

class QCheckBox;
class VeltoraAppModel;

// One switch per group of file types, documents always on. A switch writes the file-type
// preferences at once; the composition root then reconfigures indexing and search. The
// switches are never disabled.
class FileTypesPage final : public QWidget {
    Q_OBJECT

public:
    explicit FileTypesPage(VeltoraAppModel &model, QWidget *parent = nullptr);

    // The design's symbol of the group's row.
    static QString symbolName(FileTypeGroup group);

private:
    void showPreferences();

    VeltoraAppModel &m_model;
    std::map<FileTypeGroup, QCheckBox *> m_switches;
};
