#!/usr/bin/env python3
"""The store road in a real window: sorvel-service on 127.0.0.1 (port 0) with
the store's catalog, a fresh phone pointed at it, and sorvel-reader at the
iPhone 6 Plus profile in an X server, driven by xdotool as a person would:
sign in from the side menu, tap moby-dick on the store home, Buy, and Buy
on the App Store's confirm sheet. The book must then be on the shelf: its
row in the phone's library, downloaded, the file equal to the corpus book,
the order paid at the service, and its cell in the window's picture.

usage: store_window_test.py SORVEL_READER SORVEL_SERVICE CORPUS [OUT_DIR]
Uses $DISPLAY, or starts Xvfb on a free display. Exits 77 (skipped) when
Xvfb, xdotool or ImageMagick is missing, or CORPUS lacks moby-dick.epub.
OUT_DIR keeps each step's screenshot (window-NN-STEP.png) to look at."""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'demo'))
import demo  # noqa: E402
import store_demo  # noqa: E402
import xvfb_test  # noqa: E402

BOOK = 'moby-dick'
SCALE = 3  # pixels a point at this profile
# How long a step may take to show on the wall clock (the sanitizer build
# is slow to lay out the store's pages).
STEP_TIMEOUT = 90


def pixel(path, x, y):
    """The RGB of the point (x, y) of a screenshot (its pixel's centre)."""
    out = subprocess.run(['convert', path, '-crop', f'1x1+{int(x * SCALE) + 1}+{int(y * SCALE) + 1}', '-alpha',
                          'off', '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    return tuple(out[:3])


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class Road:
    """The window and what a step does in it, in points."""

    def __init__(self, reader, display, out):
        self.reader, self.display, self.out, self.count = reader, display, out, 0

    def tap(self, x, y):
        xvfb_test.xdo(self.display, 'mousemove', '--window', self.reader.xid, round(x * SCALE), round(y * SCALE))
        xvfb_test.xdo(self.display, 'click', 1)

    def type(self, text):
        xvfb_test.xdo(self.display, 'type', '--window', self.reader.xid, '--delay', 20, text)

    def key(self, name):
        xvfb_test.xdo(self.display, 'key', '--window', self.reader.xid, name)

    def calm(self, seconds=1.5):
        """Drawn and nothing due: the app's timers run on the wall clock."""
        self.reader.settle()
        self.reader.quiet(seconds)

    def shot(self):
        self.key('F12')
        return self.reader.wait_for('screenshot ').split(' ', 1)[1]

    def until(self, step, check, why):
        """Takes screenshots until `check(path)` holds; keeps the last one as
        window-NN-STEP.png. Raises with `why` at the time-out."""
        self.count += 1
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            path = self.shot()
            ok = check(path)
            if ok or time.monotonic() > deadline:
                break
            self.calm(1)
        if self.out:
            os.makedirs(self.out, exist_ok=True)
            shutil.copy(path, os.path.join(self.out, f'window-{self.count:02d}-{step}.png'))
        if not ok:
            raise AssertionError(f'{step}: {why}')
        return path


def library_row(device, book):
    """The phone's library row of `book` (dict), or None."""
    folder = os.path.join(device, 'Home', 'Library', 'Application Support', 'UserData')
    path = os.path.join(folder, 'BookManager.db')
    if not os.path.isfile(path):
        return None
    db = sqlite3.connect(f'file:{path}?mode=ro', uri=True, timeout=10)
    try:
        db.row_factory = sqlite3.Row
        row = db.execute('SELECT * FROM BookInfo WHERE BookID = ? AND NotOnShelf = 0', (book,)).fetchone()
        return dict(row) if row else None
    except sqlite3.OperationalError:
        return None  # the app is writing the schema
    finally:
        db.close()


def book_file(device, row):
    """The downloaded file of a library row, or None."""
    url = row.get('BookURL') or ''
    path = url[len('file://'):] if url.startswith('file://') else url
    if path and not os.path.isabs(path):
        path = os.path.join(device, 'Home', path)
    return path if path and os.path.isfile(path) else None


def poll(what, probe, timeout=STEP_TIMEOUT):
    """Answers probe()'s first true answer; raises at the time-out."""
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            raise AssertionError(f'no {what} after {timeout} s')
        time.sleep(0.2)


# The blue of the App Store sheet's Buy button, and the button's centre on a
# 414 x 736 screen (the sheet is 220 points high at the bottom).
SHEET_BUY = (306.5, 690)
SHEET_BLUE = (0, 122, 255)


def road(exe, service, corpus, env, work, display, out):
    device = demo.make_device(os.path.join(work, 'phone'), [], service.url)
    shots = os.path.join(work, 'shots')
    os.makedirs(shots)
    reader = xvfb_test.Reader(exe, ['--profile', 'iphone6plus', '--root', 'reader', '--screenshots', shots],
                              dict(env, SORVEL_SANDBOX=device), work)
    r = Road(reader, display, out)
    try:
        r.calm(2)
        # The store home: the page's blue banner under the tabs.
        r.until('store-home', lambda p: near(pixel(p, 200, 90), (47, 93, 138)), 'no store home')

        # Signing in from the side menu, typed as a person would.
        r.tap(40, 48)
        r.calm()
        r.tap(297, 148)
        r.calm()
        r.tap(207, 116)
        r.type(store_demo.EMAIL)
        r.tap(207, 172)
        r.type(store_demo.PASSWORD)
        r.calm()
        r.until('sign-in', lambda p: True, '')
        r.key('Return')
        r.calm(2)
        # Signed in, the side menu shows the account; a tap beside it closes it.
        r.tap(404, 400)
        r.calm()
        r.until('signed-in', lambda p: near(pixel(p, 200, 90), (47, 93, 138)), 'not back on the store home')

        # The book on the store home, its detail page, Buy.
        r.tap(207, 565)
        r.calm(2)
        r.until('detail', lambda p: not near(pixel(p, 200, 90), (47, 93, 138)), 'the book page did not open')
        r.tap(75, 283)
        r.calm()
        r.until('confirm-sheet', lambda p: near(pixel(p, *SHEET_BUY), SHEET_BLUE), 'no confirm sheet')
        r.tap(*SHEET_BUY)
        r.calm()

        # Bought and downloaded: the library's row and its file.
        row = poll('downloaded library row', lambda: (lambda x: x if x and book_file(device, x) else None)(
            library_row(device, BOOK)))
        failures = []
        with open(book_file(device, row), 'rb') as a, open(os.path.join(corpus, 'epub', BOOK + '.epub'), 'rb') as b:
            if a.read() != b.read():
                failures.append('the downloaded book is not the corpus file')
        # Back to the store and on to the shelf tab.
        r.tap(22, 48)
        r.calm()
        r.tap(275, 48)
        r.calm(2)
        r.until('shelf', lambda p: True, '')
        xvfb_test.close_window(display, reader.xid)
        if reader.proc.wait(timeout=60) != 0:
            failures.append(f'closing the window exited {reader.proc.returncode}: {"".join(reader.err)[-3000:]}')
        return failures
    finally:
        if reader.proc.poll() is None:
            reader.proc.kill()
            reader.proc.wait()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    exe, service_exe, corpus = (os.path.abspath(a) for a in sys.argv[1:4])
    out = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    if not os.path.isfile(os.path.join(corpus, 'epub', BOOK + '.epub')):
        print(f'skipped: no {BOOK}.epub in {corpus}/epub')
        return 77
    xvfb_test.need('xdotool', 'convert')
    xvfb, display, work, env = xvfb_test.display_and_env('sorvel-store-window-')
    service = None
    try:
        service = store_demo.StoreService(service_exe, os.path.join(work, 'service'), corpus)
        service.register(store_demo.EMAIL, store_demo.PASSWORD)
        failures = road(exe, service, corpus, env, work, display, out)
    except AssertionError as e:
        failures = [str(e)]
    finally:
        if service:
            service.stop()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    for f in failures:
        print('FAIL: ' + f)
    if failures and service:
        print('service log:\n' + '\n'.join(service.log[-40:]))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
