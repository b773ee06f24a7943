#pragma once

#include <QStringList>

// Runs a converter with no network at all: the command is prefixed with `unshare -rn`,
// which gives it a user namespace of its own and a network namespace that holds only a
// downed loopback device, so a document cannot make it call anywhere, not even a
// listener on this computer.
//
// Whether that works depends on the kernel and its settings, so it is probed once per
// process, before the first conversion: `unshare -rn true` must succeed, and a connection
// from inside the namespace to a loopback listener opened outside it must fail. When the
// probe fails no conversion runs (fail closed).
namespace ConverterSandbox {

// {"/usr/bin/unshare", "-rn"} (or where unshare is found).
QStringList standardPrefix();

// The probe, run at most once per process (the first caller waits for it, on its own
// thread; it takes a few milliseconds). Blocking.
bool isAvailable();

// The probe itself, with prefix in place of the standard one, never remembered. The
// calling thread's cancellation does not reach it.
bool probe(const QStringList &prefix);

} // namespace ConverterSandbox
