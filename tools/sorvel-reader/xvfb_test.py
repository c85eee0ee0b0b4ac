#!/usr/bin/env python3
"""sorvel-reader in a real X server: clicks, the screenshot key, a window
capture, a ctrl-drag pinch and closing the window, checked against the
headless render of the same taps; then the reader app on moby-dick: the
shelf tab, the book's cell and three taps in the right page zone, the
window's screenshot against the headless render of the same taps.

usage: xvfb_test.py SORVEL_READER [OUT_DIR [CORPUS]]
Starts Xvfb on a free display and stops it at the end (without Xvfb, uses
$DISPLAY).
Exits 77 (skipped) when Xvfb, xdotool, xwd or ImageMagick is missing.
OUT_DIR keeps the screenshots of the larger profiles to look at. Without
CORPUS/epub/moby-dick.epub the reader app's part is skipped."""
import ctypes
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

TIMEOUT = 60


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        sys.exit(77)


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '1600x2400x24', '-nolisten', 'tcp'],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        num = f.readline().strip()
    if not num:
        proc.kill()
        proc.wait()
        sys.exit('Xvfb did not start')
    return proc, ':' + num


class Reader:
    """The program in a window, its stdout read line by line."""

    def __init__(self, exe, args, env, cwd):
        self.proc = subprocess.Popen([exe] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=env, cwd=cwd)
        self.lines = queue.Queue()
        self.seen = []
        self.err = []
        threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._drain, daemon=True).start()
        self.xid = self.wait_for('window ').split()[1]

    @staticmethod
    def _pump(stream, q):
        for line in stream:
            q.put(line.rstrip('\n'))
        q.put(None)

    def _drain(self):
        for line in self.proc.stderr:
            self.err.append(line)

    def wait_for(self, prefix):
        while True:
            try:
                line = self.lines.get(timeout=TIMEOUT)
            except queue.Empty:
                raise AssertionError(f'no "{prefix}" line; got {self.seen}')
            if line is None:
                raise AssertionError(f'program ended before "{prefix}": {self.seen} {"".join(self.err)[-2000:]}')
            self.seen.append(line)
            if line.startswith(prefix):
                return line

    def settle(self):
        # The loop prints "idle N" once it has drawn and nothing is due.
        return self.wait_for('idle ')

    def quiet(self, seconds):
        """Waits until no line has come for `seconds` after the last "idle":
        the app's timers (the splash, page loading) run on the wall clock."""
        last = self.seen[-1] if self.seen else None
        while True:
            try:
                line = self.lines.get(timeout=seconds)
            except queue.Empty:
                if last is not None and last.startswith('idle '):
                    return
                raise AssertionError(f'not idle; got {self.seen}')
            if line is None:
                raise AssertionError(f'program ended: {self.seen} {"".join(self.err)[-2000:]}')
            self.seen.append(line)
            last = line


def xdo(display, *args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, env=dict(os.environ, DISPLAY=display))


def close_window(display, xid):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW)."""
    x = ctypes.CDLL('libX11.so.6')
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                    ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]

    d = x.XOpenDisplay(display.encode())
    if not d:
        raise AssertionError('cannot open ' + display)
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(xid)
    ev.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    x.XSendEvent(d, int(xid), 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


def rgb(path):
    """The picture's size and RGB bytes (alpha dropped), by ImageMagick."""
    size = subprocess.run(['convert', path, '-format', '%w %h', 'info:'], check=True, capture_output=True,
                          text=True).stdout.split()
    data = subprocess.run(['convert', path, '-alpha', 'off', '-depth', '8', 'rgb:-'], check=True,
                          capture_output=True).stdout
    return tuple(int(v) for v in size), data


def same_pixels(a, b):
    sa, da = rgb(a)
    sb, db = rgb(b)
    if sa != sb:
        return f'{a} is {sa}, {b} is {sb}'
    if da != db:
        diff = sum(1 for i in range(0, len(da), 3) if da[i:i + 3] != db[i:i + 3])
        return f'{a} and {b} differ in {diff} pixels'
    return None


# The reader app's taps in points at the iPhone 6 Plus profile: the shelf
# tab, the first cell, the right page zone three times.
READER_TAPS = [(275, 48), (76, 180), (380, 400), (380, 400), (380, 400)]


def reader_road(exe, corpus, env, work, display, keep):
    """The window's picture after the taps equals the headless render."""
    book = os.path.join(corpus, 'epub', 'moby-dick.epub')
    if not os.path.isfile(book):
        print('reader part skipped: no ' + book)
        return []
    failures = []

    def device(name):
        docs = os.path.join(work, name, 'Home', 'Documents')
        os.makedirs(docs)
        shutil.copy(book, docs)
        return dict(env, SORVEL_SANDBOX=os.path.join(work, name))

    with open(os.path.join(work, 'road.txt'), 'w') as f:
        f.write('wait 7\n')
        for x, y in READER_TAPS:
            f.write(f'tap {x} {y}\nwait 3\n')
        f.write('snapshot road-headless.png\n')
    subprocess.run([exe, '--profile', 'iphone6plus', '--root', 'reader', '--headless', 'road.txt'], check=True,
                   cwd=work, env=device('headless'), capture_output=True)
    shots = os.path.join(work, 'road-shots')
    os.makedirs(shots)
    r = Reader(exe, ['--profile', 'iphone6plus', '--root', 'reader', '--screenshots', shots], device('window'), work)
    try:
        r.settle()
        r.quiet(2)
        for x, y in READER_TAPS:
            # 3 pixels a point on this profile.
            xdo(display, 'mousemove', '--window', r.xid, x * 3, y * 3)
            xdo(display, 'click', 1)
            r.settle()
            r.quiet(2)
        xdo(display, 'key', '--window', r.xid, 'F12')
        shot = r.wait_for('screenshot ').split(' ', 1)[1]
        why = same_pixels(shot, os.path.join(work, 'road-headless.png'))
        if why:
            failures.append(f'the reader after the taps is not the headless render: {why}')
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(shot, os.path.join(keep, 'reader-road-window.png'))
            shutil.copy(os.path.join(work, 'road-headless.png'), os.path.join(keep, 'reader-road-headless.png'))
        close_window(display, r.xid)
        if r.proc.wait(timeout=TIMEOUT) != 0:
            failures.append(f'the reader: closing exited {r.proc.returncode}: {"".join(r.err)[-3000:]}')
    finally:
        if r.proc.poll() is None:
            r.proc.kill()
            r.proc.wait()
    return failures


def display_and_env(prefix):
    """The display to use (a virtual server of our own, or $DISPLAY without
    Xvfb), the server (None for $DISPLAY), a new work folder and the reader's
    environment. The pointer is one per server: tests sharing a display
    clicked into each other's windows."""
    xvfb = None
    display = os.environ.get('DISPLAY')
    if shutil.which('Xvfb') or not display:
        need('Xvfb')
        xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy')
    # SDL's D-Bus connection keeps a buffer to the end of the process.
    supp = os.path.join(work, 'lsan.supp')
    with open(supp, 'w') as f:
        f.write('leak:libdbus-1.so\n')
    env['LSAN_OPTIONS'] = (env.get('LSAN_OPTIONS', '') + ':suppressions=' + supp).lstrip(':')
    return xvfb, display, work, env


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    keep = sys.argv[2] if len(sys.argv) > 2 else None
    corpus = sys.argv[3] if len(sys.argv) > 3 else None
    need('xdotool', 'xwd', 'convert')
    xvfb, display, work, env = display_and_env('sorvel-reader-xvfb-')
    failures = []
    reader = None
    try:
        # The headless render of a tap on the button (at 187.5, 90 points).
        with open(os.path.join(work, 'tap.txt'), 'w') as f:
            f.write('tap 187.5 90\nwait 1\nsnapshot headless.png\n')
        subprocess.run([exe, '--profile', 'iphone6', '--root', 'sample', '--headless', 'tap.txt'], check=True,
                       cwd=work, env=env, capture_output=True)

        reader = Reader(exe, ['--profile', 'iphone6', '--root', 'sample', '--screenshots', work], env, work)
        xid = reader.xid
        # Drawn, and nothing more coming: a click sent at the very first
        # frame was sometimes lost.
        reader.settle()
        reader.quiet(1)
        # A click at the button's centre: 2 pixels a point on this profile.
        xdo(display, 'mousemove', '--window', xid, 375, 180)
        xdo(display, 'click', 1)
        reader.wait_for('app: tap 1')
        reader.settle()
        xdo(display, 'key', '--window', xid, 'F12')
        shot = reader.wait_for('screenshot ').split(' ', 1)[1]
        reader.settle()
        xwd = os.path.join(work, 'window.xwd')
        subprocess.run(['xwd', '-id', xid, '-silent', '-out', xwd], check=True, env=env)
        headless = os.path.join(work, 'headless.png')
        for name, path in (('F12 screenshot', shot), ('xwd capture', xwd)):
            why = same_pixels(path, headless)
            if why:
                failures.append(f'{name} is not the headless render: {why}')

        # ctrl + drag pinches the zoomable scroll view about the press point:
        # 40 points to the right doubles the scale.
        xdo(display, 'mousemove', '--window', xid, 340, 468)
        xdo(display, 'keydown', 'ctrl')
        xdo(display, 'mousedown', 1)
        for dx in range(8, 81, 8):
            xdo(display, 'mousemove', '--window', xid, 340 + dx, 468)
        xdo(display, 'mouseup', 1)
        xdo(display, 'keyup', 'ctrl')
        zoom = float(reader.wait_for('app: zoom ').split()[2])
        if not 1.9 <= zoom <= 2.1:
            failures.append(f'ctrl-drag zoomed to {zoom}, not 2')
        reader.settle()

        close_window(display, xid)
        reader.wait_for('app: willTerminate')
        rc = reader.proc.wait(timeout=TIMEOUT)
        if rc != 0:
            failures.append(f'closing the window exited {rc}: {"".join(reader.err)[-3000:]}')
        reader = None

        # The sample at the larger profiles, from the screenshot key.
        for profile in ('iphone6plus', 'ipad'):
            r = Reader(exe, ['--profile', profile, '--root', 'sample', '--screenshots', work], env, work)
            r.settle()
            r.quiet(1)
            xdo(display, 'key', '--window', r.xid, 'F12')
            path = r.wait_for('screenshot ').split(' ', 1)[1]
            size, _ = rgb(path)
            want = {'iphone6plus': (1242, 2208), 'ipad': (1536, 2048)}[profile]
            if size != want:
                failures.append(f'{profile} screenshot is {size}, not {want}')
            if keep:
                os.makedirs(keep, exist_ok=True)
                shutil.copy(path, os.path.join(keep, f'sample-{profile}.png'))
            close_window(display, r.xid)
            if r.proc.wait(timeout=TIMEOUT) != 0:
                failures.append(f'{profile}: closing exited {r.proc.returncode}')

        if corpus:
            failures += reader_road(exe, corpus, env, work, display, keep)
    finally:
        if reader and reader.proc.poll() is None:
            reader.proc.kill()
            reader.proc.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL: ' + f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
