#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace ProcessMemory {

namespace {

qint64 statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

}

qint64 residentKilobytes()
{
    return statusKilobytes("VmRSS:");
}

qint64 peakResidentKilobytes()
{
    return statusKilobytes("VmHWM:");
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}
