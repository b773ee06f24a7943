#include "Indexing/ScanExclusions.h"

ScanExclusions ScanExclusions::standard(const QString &dataDirectory)
{
    // Kernel interfaces (/proc, /sys, /dev, /run) and devices are never files worth
    // reading, and some block or never end when read; the rest hold the operating system,
    // installed software and its state. Other volumes (/media, /mnt) are indexed only as
    // folders of their own, as they may vanish at any moment.
    QStringList prefixes {
        QStringLiteral("/proc"),     QStringLiteral("/sys"),       QStringLiteral("/dev"),
        QStringLiteral("/run"),      QStringLiteral("/boot"),      QStringLiteral("/usr"),
        QStringLiteral("/bin"),      QStringLiteral("/sbin"),      QStringLiteral("/lib"),
        QStringLiteral("/lib32"),    QStringLiteral("/lib64"),     QStringLiteral("/libx32"),
        QStringLiteral("/opt"),      QStringLiteral("/etc"),       QStringLiteral("/var/lib"),
        QStringLiteral("/var/cache"), QStringLiteral("/var/log"),  QStringLiteral("/snap"),
        QStringLiteral("/lost+found"), QStringLiteral("/media"),   QStringLiteral("/mnt"),
    };
    prefixes.append(dataDirectory);
    return {.wholeDiskPrefixes = std::move(prefixes), .dataDirectory = dataDirectory};
}

QStringList ScanExclusions::placesLeftOut(IndexingMode mode) const
{
    QStringList places;
    if (mode == IndexingMode::entireMac)
        places = wholeDiskPrefixes;
    if (!dataDirectory.isEmpty() && !places.contains(dataDirectory))
        places.append(dataDirectory);
    return places;
}

bool ScanExclusions::contains(const QString &prefix, const QString &path)
{
    if (prefix.isEmpty() || !path.startsWith(prefix))
        return false;
    return path.size() == prefix.size() || path.at(prefix.size()) == u'/' || prefix == u"/";
}
