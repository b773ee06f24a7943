#pragma once

#include <QDateTime>
#include <QString>

namespace ConsoleTimeFormat {

// The time of day alone, in the person's locale and time zone, with seconds: ICU's medium
// time style ("14:03:07", "2:03:07 PM").
QString timeText(const QDateTime &moment);

}
