#!/usr/bin/python3
"""Runs a command and measures it with every process it starts, for comparing indexers whose
work is spread over helper processes.

    bench/measure-process-tree.py FIGURES_FILE COMMAND [ARGUMENT...]

The command's own output passes through. Once it has ended, FIGURES_FILE holds one JSON line:
  seconds        wall time
  userSeconds    CPU time in user mode of the command and of every descendant it waited for
  systemSeconds  the same in the kernel
  peakTreeKB     the largest sum of the resident sets of the command and all its descendants,
                 sampled every 50 ms by walking /proc from the command down (pages that
                 processes share count once per process, as each resident set counts them)
  meanRunning    the mean number of the tree's threads that were running or ready to run at
                 a sample: how many processors the tree kept busy, or would have with more
  exitStatus     the command's exit status, or minus the signal that ended it
  timeline       for each second of the run: [second, mean running threads, mean processes in
                 the tree], to see where a run leaves processors idle (its start, its tail)
A TERM or HUP sent to this wrapper goes on to the command. Exits with the command's exit status.
Needs only Debian's python3."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

SAMPLE_SECONDS = 0.05
PAGE_KB = os.sysconf('SC_PAGE_SIZE') // 1024


def children(pid):
    found = []
    try:
        tasks = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f'/proc/{pid}/task/{task}/children') as listing:
                found.extend(int(child) for child in listing.read().split())
        except OSError:
            pass
    return found


def resident_kb(pid):
    try:
        with open(f'/proc/{pid}/statm') as statm:
            return int(statm.read().split()[1]) * PAGE_KB
    except (OSError, IndexError, ValueError):
        return 0


def running_threads(pid):
    count = 0
    try:
        tasks = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return 0
    for task in tasks:
        try:
            with open(f'/proc/{pid}/task/{task}/stat') as stat:
                # The command name in parentheses may itself hold spaces or parentheses.
                if stat.read().rsplit(')', 1)[1].split()[0] == 'R':
                    count += 1
        except (OSError, IndexError):
            pass
    return count


def tree_sample(root):
    """The summed resident sets of the tree, in KB, its running threads and its processes."""
    total = 0
    running = 0
    pending = [root]
    seen = set()
    while pending:
        pid = pending.pop()
        if pid in seen:
            continue
        seen.add(pid)
        total += resident_kb(pid)
        running += running_threads(pid)
        pending.extend(children(pid))
    return total, running, len(seen)


def main():
    if len(sys.argv) < 3:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    figures_path, command = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    process = subprocess.Popen(command)
    # A stop meant for this wrapper (timeout, kill) is meant for the command it measures.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, _: process.send_signal(received))
    peak = 0
    running = []
    seconds_sampled = {}
    done = threading.Event()

    def sample():
        nonlocal peak
        while not done.wait(SAMPLE_SECONDS):
            kb, threads, processes = tree_sample(process.pid)
            peak = max(peak, kb)
            running.append(threads)
            second = seconds_sampled.setdefault(int(time.monotonic() - start), [0, 0, 0])
            second[0] += threads
            second[1] += processes
            second[2] += 1

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    # wait4 gives the command's own accounting, which includes every descendant it waited for.
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    done.set()
    sampler.join()
    process.returncode = os.waitstatus_to_exitcode(status)
    figures = {
        'seconds': round(seconds, 3),
        'userSeconds': round(usage.ru_utime, 3),
        'systemSeconds': round(usage.ru_stime, 3),
        'peakTreeKB': peak,
        'meanRunning': round(sum(running) / len(running), 2) if running else 0,
        'exitStatus': process.returncode,
        'timeline': [[second, round(threads / count, 2), round(processes / count, 2)]
                     for second, (threads, processes, count) in sorted(seconds_sampled.items())],
    }
    with open(figures_path, 'w') as output:
        output.write(json.dumps(figures) + '\n')
    return process.returncode if process.returncode >= 0 else 128 - process.returncode


if __name__ == '__main__':
    sys.exit(main())
