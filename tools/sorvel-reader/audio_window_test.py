#!/usr/bin/env python3
"""Read-aloud is heard in sorvel-reader's window: moby-dick on a fresh device
in Xvfb with SDL's disk audio driver, the reader's clicks open the book, turn
to a page of text, open the menus, the read-along sheet and voice reading;
the samples the window's audio device wrote must not be silent.

usage: audio_window_test.py SORVEL_READER CORPUS
Exits 77 (skipped) without Xvfb, xdotool, espeak-ng's voice data or the book."""
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_test  # noqa: E402  (the window helpers)

# Points on the iphone6plus profile (3 pixels a point): the shelf tab, the
# book's cell, three taps in the right page zone, the middle of the page
# (the menus), the bottom bar's read-along button, then voice reading.
TAPS = [(275, 48), (76, 180), (380, 400), (380, 400), (380, 400), (207, 368), (290, 699), (109, 684)]


def loud_samples(path):
    """How many 16-bit samples of the raw file are far from silence."""
    if not os.path.isfile(path):
        return 0
    with open(path, 'rb') as f:
        data = f.read()
    n = len(data) // 2
    return sum(1 for (v,) in struct.iter_unpack('<h', data[:n * 2]) if abs(v) > 500)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    book = os.path.join(sys.argv[2], 'epub', 'moby-dick.epub')
    if not os.path.isfile(book):
        print('skipped: no ' + book)
        sys.exit(77)
    xvfb_test.need('xdotool')
    if not any(os.path.isdir(p) for p in ('/usr/lib/x86_64-linux-gnu/espeak-ng-data', '/usr/share/espeak-ng-data',
                                            '/usr/lib/aarch64-linux-gnu/espeak-ng-data')):
        print('skipped: no espeak-ng voice data')
        sys.exit(77)
    xvfb, display, work, env = xvfb_test.display_and_env('sorvel-reader-audio-')
    raw = os.path.join(work, 'sound.raw')
    docs = os.path.join(work, 'device', 'Home', 'Documents')
    os.makedirs(docs)
    shutil.copy(book, docs)
    env = dict(env, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=raw,
               SORVEL_SANDBOX=os.path.join(work, 'device'))
    failures = []
    r = None
    try:
        r = xvfb_test.Reader(exe, ['--profile', 'iphone6plus', '--root', 'reader'], env, work)
        r.settle()
        r.quiet(2)
        for x, y in TAPS:
            xvfb_test.xdo(display, 'mousemove', '--window', r.xid, x * 3, y * 3)
            xvfb_test.xdo(display, 'click', 1)
            r.settle()
            r.quiet(2)
        # Speech is made and played on the wall clock.
        deadline = time.time() + 20
        while time.time() < deadline and loud_samples(raw) < 1000:
            time.sleep(0.5)
        loud = loud_samples(raw)
        if loud < 1000:
            size = os.path.getsize(raw) if os.path.isfile(raw) else -1
            failures.append(f'read-aloud wrote {loud} loud samples to the audio device ({size} bytes written)')
        xvfb_test.close_window(display, r.xid)
        if r.proc.wait(timeout=xvfb_test.TIMEOUT) != 0:
            failures.append(f'closing exited {r.proc.returncode}: {"".join(r.err)[-3000:]}')
    finally:
        if r and r.proc.poll() is None:
            r.proc.kill()
            r.proc.wait()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
    if failures:
        print('\n'.join(failures))
        print('kept: ' + work)
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    print('ok')


if __name__ == '__main__':
    main()
