#pragma once

#include <QFont>

// The design sizes its text in points of a desktop whose body text is 13 points. Here the
// desktop's own font stands for that body text, so a design size becomes the same share of
// the application font's size, and text keeps its proportions under any font setting.
QFont designFont(const QFont &base, qreal designPoints, QFont::Weight weight = QFont::Normal);

// The system's fixed-pitch font at a design size.
QFont designMonospacedFont(const QFont &base, qreal designPoints);
