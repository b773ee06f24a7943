#pragma once

#include <QtGlobal>

// The flags of a MonitoredFSEvent. They keep the values of the file-event service the
// index was first built on, so that stored reasoning about events reads the same; the
// kernel's inotify masks never leave the monitor.
namespace FSEventFlags {

// Changes under the event's path were lost; the path is the root's own.
inline constexpr quint32 mustScanSubDirs = 0x01;
inline constexpr quint32 userDropped = 0x02;
// Set with mustScanSubDirs when the kernel's event queue overflowed.
inline constexpr quint32 kernelDropped = 0x04;
// The end of a replay of stored events. Linux keeps no event journal, so the monitor
// never replays and never sets it.
inline constexpr quint32 historyDone = 0x10;
// The root folder itself was deleted, moved or unmounted, and its watch set is gone; or
// a folder was found at the root's path again, and its watch set is new.
inline constexpr quint32 rootChanged = 0x20;
// Any of these means the events cannot be trusted: the root needs a full rescan.
inline constexpr quint32 rescanMask = mustScanSubDirs | userDropped | kernelDropped | rootChanged;

// What happened to the item itself. A folder that appears (created or moved in) is also
// reported with itemIsDir, so that its owner rescans it whole: files made in it before
// its watch existed are found that way.
inline constexpr quint32 itemCreated = 0x100;
inline constexpr quint32 itemRemoved = 0x200;
inline constexpr quint32 itemInodeMetaMod = 0x400;
inline constexpr quint32 itemRenamed = 0x800;
inline constexpr quint32 itemModified = 0x1000;
inline constexpr quint32 itemIsFile = 0x10000;
inline constexpr quint32 itemIsDir = 0x20000;

}
