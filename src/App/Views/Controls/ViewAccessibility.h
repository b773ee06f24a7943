#pragma once

class QWidget;

// What assistive technology reads of a view beyond Qt's defaults. Each call marks the
// widget before it is first asked for; the factory that answers for marked widgets is
// installed with the first mark.
namespace ViewAccessibility {

// Read as a heading, with the label's text as its name.
void markHeading(QWidget *widget);
// Skipped: decoration that the surrounding view names (a logo, a symbol).
void hide(QWidget *widget);
// Read as one element with the widget's own accessible name and description; its children
// are not read on their own.
void combineChildren(QWidget *widget);

}
