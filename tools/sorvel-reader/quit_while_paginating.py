#!/usr/bin/env python3
"""The reader app in a window quits cleanly while it paginates: on a fresh
device with moby-dick, the book is opened from its shelf cell and the app
ended a second later, by closing the window and by SIGTERM, RUNS times each.
Every run must exit 0 and leave the book's page-info file, when written,
whole JSON.

usage: quit_while_paginating.py SORVEL_READER CORPUS [RUNS]
Starts Xvfb on a free display and stops it at the end (without Xvfb, uses
$DISPLAY).
Exits 77 (skipped) without Xvfb, xdotool or the corpus's moby-dick.epub."""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_test import Reader, close_window, display_and_env, need, xdo  # noqa: E402

TIMEOUT = 60
# In points at the iPhone 6 Plus profile (3 pixels a point): the shelf tab
# and the first cell, where the newest book is.
SHELF_TAB = (275, 48)
FIRST_CELL = (76, 180)


def page_info(device):
    """(problem or None, how many page-info files): each must read as a JSON object."""
    paths = glob.glob(os.path.join(device, 'Home', 'Library', '**', 'PageBreak.json'), recursive=True)
    for path in paths:
        try:
            with open(path, encoding='utf-8') as f:
                if not isinstance(json.load(f), dict):
                    return f'{path}: not a JSON object', len(paths)
        except (OSError, ValueError) as e:
            return f'{path}: {e}', len(paths)
    return None, len(paths)


def one_run(exe, book, env, work, display, how, n):
    device = os.path.join(work, f'{how}-{n}')
    docs = os.path.join(device, 'Home', 'Documents')
    os.makedirs(docs)
    shutil.copy(book, docs)
    r = Reader(exe, ['--profile', 'iphone6plus', '--root', 'reader'], dict(env, SORVEL_SANDBOX=device), work)
    try:
        r.settle()
        r.quiet(2)
        for x, y in (SHELF_TAB, FIRST_CELL):
            xdo(display, 'mousemove', '--window', r.xid, x * 3, y * 3)
            xdo(display, 'click', 1)
            if (x, y) == SHELF_TAB:
                r.settle()
                r.quiet(1)
        # The paginator is well inside the book a second after the tap.
        time.sleep(1)
        if how == 'close':
            close_window(display, r.xid)
        else:
            r.proc.send_signal(signal.SIGTERM)
        rc = r.proc.wait(timeout=TIMEOUT)
    finally:
        if r.proc.poll() is None:
            r.proc.kill()
            r.proc.wait()
    if rc != 0:
        return f'{how} #{n}: exited {rc}: {"".join(r.err)[-2000:]}', 0
    problem, files = page_info(device)
    shutil.rmtree(device, ignore_errors=True)
    return (f'{how} #{n}: {problem}' if problem else None), files


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    book = os.path.join(sys.argv[2], 'epub', 'moby-dick.epub')
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    if not os.path.isfile(book):
        print('skipped: no ' + book)
        return 77
    need('xdotool')
    xvfb, display, work, env = display_and_env('sorvel-quit-')
    failures = []
    try:
        for how in ('close', 'sigterm'):
            ok = written = 0
            for n in range(1, runs + 1):
                why, files = one_run(exe, book, env, work, display, how, n)
                written += 1 if files else 0
                if why:
                    failures.append(why)
                else:
                    ok += 1
            print(f'{how}: {ok} of {runs} runs exited 0 with whole page-info files ({written} had written one)')
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL: ' + f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
