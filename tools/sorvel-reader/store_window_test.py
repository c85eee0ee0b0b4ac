#!/usr/bin/env python3
"""The store road in a real window: sorvel-service on 127.0.0.1 (port 0) with
the store's catalog, a fresh phone pointed at it, and sorvel-reader at the
iPhone 6 Plus profile in an X server, driven by xdotool as a person would:
sign in from the side menu, tap moby-dick's title on the store home, Buy (paid from
the reading currency: a fresh account picks a top-up tier), and Buy on the
App Store's confirm sheet. The book must then be on the shelf: its row in
the phone's library, downloaded, the file equal to the corpus book, the
top-up's receipt taken and the order paid once at the service, and its cell
in the window's picture, which must equal the headless render of the same
events on a fresh service and phone.

usage: store_window_test.py SORVEL_READER SORVEL_SERVICE CORPUS [OUT_DIR]
Starts Xvfb on a free display (without Xvfb, uses $DISPLAY). Exits 77 (skipped) when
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
import store_demo  # noqa: E402
import xvfb_test  # noqa: E402

BOOK = 'moby-dick'
TITLE = 'Moby-Dick'
DOWNLOAD_FINISHED = 5  # the library's download status of a whole file
SCALE = 3  # pixels a point at this profile
# How long a step may take to show on the wall clock (the sanitizer build
# is slow to lay out the store's pages).
STEP_TIMEOUT = 90


def pixel(path, x, y):
    """The RGB of the point (x, y) of a screenshot (its pixel's centre)."""
    out = subprocess.run(['convert', path, '-crop', f'1x1+{int(x * SCALE) + 1}+{int(y * SCALE) + 1}', '-alpha',
                          'off', '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    return tuple(out[:3])


def crop(path, x, y, w, h):
    """The RGB bytes of a rectangle in points."""
    return subprocess.run(['convert', path, '-crop', f'{w * SCALE}x{h * SCALE}+{x * SCALE}+{y * SCALE}', '-alpha',
                           'off', '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout


def changed(a, b):
    """The share of pixels that differ between two crops."""
    n = min(len(a), len(b)) // 3
    return sum(1 for i in range(0, n * 3, 3) if a[i:i + 3] != b[i:i + 3]) / max(n, 1)


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class Road:
    """The window and what a step does in it, in points."""

    def __init__(self, reader, display, out):
        self.reader, self.display, self.out, self.count = reader, display, out, 0
        # The same events as a headless script.
        self.script = ['wait 6']

    def tap(self, x, y):
        xvfb_test.xdo(self.display, 'mousemove', '--window', self.reader.xid, round(x * SCALE), round(y * SCALE))
        xvfb_test.xdo(self.display, 'click', 1)
        self.script.append(f'tap {x} {y}')

    def type(self, text):
        xvfb_test.xdo(self.display, 'type', '--window', self.reader.xid, '--delay', 20, text)
        self.script.append(f'type {text}')

    def key(self, name):
        xvfb_test.xdo(self.display, 'key', '--window', self.reader.xid, name)
        self.script.append(f'key {name.lower()}')

    def calm(self, seconds=1.5):
        """Drawn and nothing due: the app's timers run on the wall clock."""
        self.script.append('wait 3')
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


def shelf_rows(device):
    """The phone's library rows on the shelf and downloaded (dicts)."""
    path = os.path.join(device, 'Home', 'Library', 'Application Support', 'UserData', 'BookManager.db')
    if not os.path.isfile(path):
        return []
    db = sqlite3.connect(f'file:{path}?mode=ro', uri=True, timeout=10)
    try:
        db.row_factory = sqlite3.Row
        return [dict(r) for r in db.execute('SELECT * FROM BookInfo WHERE NotOnShelf = 0 AND DownloadStatus = ?',
                                            (DOWNLOAD_FINISHED,))]
    except sqlite3.OperationalError:
        return []  # the app is still making its tables
    finally:
        db.close()


def book_files(device, size):
    """The files of `size` bytes among the phone's book data."""
    found = []
    for top, _, names in os.walk(os.path.join(device, 'Home', 'Library', 'Application Support', 'BookData')):
        found += [os.path.join(top, n) for n in names if os.path.getsize(os.path.join(top, n)) == size]
    return found


def service_state(folder, book):
    """What the service recorded: the paid flags of `book`'s orders, the App
    Store receipts it took, and whether the book is in a purchased list."""
    db = sqlite3.connect(f'file:{os.path.join(folder, "service.db")}?mode=ro', uri=True, timeout=10)
    try:
        paid = [r[0] for r in db.execute('SELECT paid FROM purchase_orders WHERE book_id = ?', (book,))]
        receipts = db.execute('SELECT COUNT(*) FROM purchase_receipts').fetchone()[0]
        listed = db.execute("SELECT COUNT(*) FROM purchase_items WHERE item_id = ?", (book,)).fetchone()[0]
        return paid, receipts, listed
    finally:
        db.close()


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
# The detail page's Buy button and the first top-up tier.
BUY_ORANGE = (217, 101, 59)
TIER_ORANGE = (255, 101, 24)
# The side menu's sign-in button and its ground once signed in; the sign-in
# form's button, its fields (x, y, w, h) and the keyboard's grey.
MENU_SIGN_IN = (297, 148)
MENU_GREEN = (123, 195, 95)
MENU_GROUND = (249, 242, 234)
FORM_BUTTON = (207, 237)
FORM_BLUE = (40, 128, 186)
USER_FIELD = (24, 100, 300, 32)
PASSWORD_FIELD = (24, 156, 300, 32)
KEYBOARD = (4, 520)
KEYBOARD_GREY = (209, 215, 220)
# The first shelf cell's cover on the shelf tab (x, y, w, h).
FIRST_COVER = (28, 162, 96, 128)


def road(exe, service, keys, corpus, env, work, display, out):
    device = store_demo.make_store_device(os.path.join(work, 'phone'), [], service.url, keys)
    env = dict(env, SORVEL_APP_STORE=store_demo.app_store_config(keys, os.path.join(work, 'app-store')))
    shots = os.path.join(work, 'shots')
    os.makedirs(shots)
    reader = xvfb_test.Reader(exe, ['--profile', 'iphone6plus', '--root', 'reader', '--screenshots', shots],
                              dict(env, SORVEL_SANDBOX=device), work)
    r = Road(reader, display, out)
    try:
        r.calm(2)
        # The store home: the page's blue banner under the tabs.
        r.until('store-home', lambda p: near(pixel(p, 200, 90), (47, 93, 138)), 'no store home')

        # Signing in from the side menu, typed as a person would; each tap
        # waits for the screen it needs (the app's animations and timers run
        # on the wall clock, slow under a loaded sanitizer build).
        r.tap(40, 48)
        r.calm()
        r.until('side-menu', lambda p: near(pixel(p, *MENU_SIGN_IN), MENU_GREEN), 'no side menu with its sign-in button')
        r.tap(*MENU_SIGN_IN)
        r.calm()
        form = r.until('sign-in-form', lambda p: near(pixel(p, *FORM_BUTTON), FORM_BLUE), 'no sign-in form')
        blank = [crop(form, *USER_FIELD), crop(form, *PASSWORD_FIELD)]
        for i, (field, text) in enumerate([(USER_FIELD, store_demo.USER), (PASSWORD_FIELD, store_demo.PASSWORD)]):
            r.tap(field[0] + field[2] / 2, field[1] + field[3] / 2)
            r.calm()
            # Focused: the keyboard is up and the field shows its caret.
            r.until(f'field-{i}', lambda p: near(pixel(p, *KEYBOARD), KEYBOARD_GREY)
                    and changed(crop(p, *field), blank[i]) > 0.002, 'the field took no focus')
            r.type(text)
            r.calm()
            r.until(f'typed-{i}', lambda p: changed(crop(p, *field), blank[i]) > 0.02, 'what was typed is not shown')
        r.key('Return')
        r.calm(2)
        poll('sign-in at the service', lambda: any('/passport/login 200' in line for line in service.log))
        # Signed in, the side menu shows the account; a tap beside it closes it.
        r.until('account', lambda p: near(pixel(p, *MENU_SIGN_IN), MENU_GROUND), 'the side menu shows no account')
        r.tap(404, 400)
        r.calm()
        r.until('signed-in', lambda p: near(pixel(p, 200, 90), (47, 93, 138)), 'not back on the store home')

        # The shelf tab before buying: the first cell's place is empty.
        r.tap(275, 48)
        r.calm()
        empty = crop(r.until('empty-shelf', lambda p: True, ''), *FIRST_COVER)
        r.tap(207, 48)
        r.calm()
        r.until('store-again', lambda p: near(pixel(p, 200, 90), (47, 93, 138)), 'not back on the store home')

        # The book on the store home (its title, under the cover in the
        # second cell of all books), its detail page, Buy.
        r.tap(207, 638)
        r.calm(2)
        r.until('detail', lambda p: near(pixel(p, 20, 282), BUY_ORANGE), 'no book page with its Buy button')
        # Buy: the price is paid from the reading currency, and a fresh
        # account's balance is short, so the top-up tiers are offered; the
        # first one is bought with the App Store.
        r.tap(75, 282)
        r.calm()
        r.until('buy', lambda p: near(pixel(p, 100, 510), TIER_ORANGE), 'no top-up tiers')
        r.tap(207, 510)
        r.calm()
        r.until('confirm-sheet', lambda p: near(pixel(p, *SHEET_BUY), SHEET_BLUE), 'no confirm sheet')
        r.tap(*SHEET_BUY)
        r.calm()

        # Bought and downloaded: a finished row on the shelf and the file.
        with open(os.path.join(corpus, 'epub', BOOK + '.epub'), 'rb') as f:
            want = f.read()
        titles = [row['Title'] for row in poll('finished download on the shelf', lambda: shelf_rows(device))]
        failures = []
        if titles != [TITLE]:
            failures.append(f'the shelf holds {titles}, not {TITLE}')
        files = book_files(device, len(want))
        if not any(open(f, 'rb').read() == want for f in files):
            failures.append(f'no book file equals the corpus {BOOK}.epub (of its size: {files})')
        # One App Store receipt (the top-up) taken, one order paid, the book
        # in the account's purchased list.
        paid, receipts, listed = service_state(os.path.join(work, 'service'), BOOK)
        if paid != [1] or receipts != 1 or listed != 1:
            failures.append(f'the service holds orders paid {paid}, {receipts} receipts and {listed} purchased'
                            ' entries, not one each')
        # Back to the store and on to the shelf tab.
        r.tap(22, 48)
        r.calm()
        r.tap(275, 48)
        r.calm(2)
        shelf = r.until('shelf', lambda p: changed(crop(p, *FIRST_COVER), empty) > 0.5, 'no cover in the first cell')
        xvfb_test.close_window(display, reader.xid)
        if reader.proc.wait(timeout=60) != 0:
            failures.append(f'closing the window exited {reader.proc.returncode}: {"".join(reader.err)[-3000:]}')
        return failures, r.script + ['snapshot shelf-headless.png'], shelf
    except AssertionError as e:
        raise AssertionError(f'{e}\nthe reader printed: {reader.seen[-20:]}\n{"".join(reader.err)[-2000:]}') from e
    finally:
        if reader.proc.poll() is None:
            reader.proc.kill()
            reader.proc.wait()


def headless_differs(exe, service_exe, corpus, env, work, script, shelf, out):
    """Plays the window's events headless on a fresh service and device;
    answers why its last picture is not the window's shelf, or None."""
    folder = os.path.join(work, 'headless')
    keys = store_demo.Keys()
    service = store_demo.StoreService(service_exe, os.path.join(folder, 'service'), corpus, keys)
    try:
        device = store_demo.make_store_device(os.path.join(folder, 'phone'), [], service.url, keys)
        with open(os.path.join(folder, 'road.script'), 'w') as f:
            f.write('\n'.join(script) + '\n')
        run = subprocess.run([exe, '--profile', 'iphone6plus', '--root', 'reader', '--headless', 'road.script'],
                             cwd=folder, capture_output=True, text=True, timeout=600,
                             env=dict(env, SORVEL_SANDBOX=device,
                                      SORVEL_APP_STORE=store_demo.app_store_config(keys, folder)))
    finally:
        service.stop()
    if run.returncode != 0:
        return f'the headless run exited {run.returncode}: {run.stderr[-2000:]}'
    picture = os.path.join(folder, 'shelf-headless.png')
    if out:
        shutil.copy(picture, os.path.join(out, 'headless-shelf.png'))
    return xvfb_test.same_pixels(shelf, picture)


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
        keys = store_demo.Keys()
        service = store_demo.StoreService(service_exe, os.path.join(work, 'service'), corpus, keys)
        failures, script, shelf = road(exe, service, keys, corpus, env, work, display, out)
        service.stop()
        service = None
        why = headless_differs(exe, service_exe, corpus, env, work, script, shelf, out)
        if why:
            failures.append(f'the shelf in the window is not the headless render of the same road: {why}')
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
