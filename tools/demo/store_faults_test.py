#!/usr/bin/env python3
"""The faults a reader meets on the store road, played headless: the store
service (tools/demo/store_demo.py's, with its priced catalog and the corpus
serials) started with a control key, so this test can stop it, break its
answers, hold them and let them go between and during the phone's launches.
Each launch plays one store-faults-*.script; each step's view tree is
checked, then the files the phone keeps and what the service stored.

usage: store_faults_test.py SORVEL_READER SORVEL_SERVICE DEMO_DIR CORPUS [OUT_DIR]
Exits 77 (skipped) without the corpus books. OUT_DIR keeps the step
pictures (app2-faults-NN-STEP.png) and trees to look at."""
import copy
import hashlib
import json
import os
import secrets
import signal
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import demo_test  # noqa: E402
import store_demo  # noqa: E402

PROFILE = 'iphone6plus'
FULL = (0.0, 0.0, 414.0, 736.0)


class FaultService(store_demo.StoreService):
    """The store service with its control routes unlocked by a key of its
    own (kept in a file beside the data, never on the command line), on a
    port that stays the same over a restart, so the devices' setting holds."""

    def __init__(self, exe, folder, corpus, keys, port=0):
        self.exe, self.folder, self.corpus, self.keys = exe, folder, corpus, keys
        self.key_file = os.path.join(os.path.dirname(folder), 'control.key')
        if not os.path.exists(self.key_file):
            fd = os.open(self.key_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            with os.fdopen(fd, 'w') as f:
                f.write(secrets.token_hex(24) + '\n')
        with open(self.key_file) as f:
            self.key = f.read().strip()
        self.port = port
        super().__init__(exe, folder, corpus, keys, extra=('--control-key-file', self.key_file))
        self.port = int(self.url.rstrip('/').rsplit(':', 1)[1])

    def command(self, exe, folder):
        return [exe, '--port', str(self.port), '--data', folder, *self._args]

    def again(self):
        """The same service started again on the same port and data."""
        return FaultService(self.exe, self.folder, self.corpus, self.keys, self.port)

    def control(self, path, fields=None):
        data = urllib.parse.urlencode(fields).encode() if fields is not None else None
        req = urllib.request.Request(self.url + 'control/v0/' + path, data, headers={'X-Control-Key': self.key})
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode())

    def inject(self, kind, pattern, **fields):
        answer = self.control('inject', {'kind': kind, 'pattern': pattern, **{k: str(v) for k, v in fields.items()}})
        if answer.get('result') != 0:
            raise RuntimeError(f'inject {kind} {pattern}: {answer}')

    def clear(self):
        self.control('clear', {})

    def held(self):
        return self.control('held').get('held', 0)

    def db(self):
        con = sqlite3.connect(f'file:{os.path.join(self.folder, "service.db")}?mode=ro', uri=True, timeout=30)
        return con

    def rows(self, sql, *args):
        con = self.db()
        try:
            return con.execute(sql, args).fetchall()
        finally:
            con.close()


class Road:
    """The phone's launches, one script each, on one device folder, with
    the App Store stand-in's file of the run (another for a forger's)."""

    def __init__(self, reader, demo_dir, work, service):
        self.reader, self.demo_dir, self.work, self.service = reader, demo_dir, work, service
        self.steps = os.path.join(work, 'steps')
        books = [os.path.join(service.corpus, store_demo.SIDE_LOADED)]
        self.store = store_demo.app_store_config(service.keys, os.path.join(work, 'app-store'))
        self.phone = store_demo.make_store_device(os.path.join(work, 'phone'), books, service.url, service.keys)

    def play(self, script, store=None):
        path = os.path.join(self.demo_dir, script)
        run = store_demo.play(self.reader, self.phone, path, PROFILE, self.steps, store or self.store)
        if run.returncode != 0:
            raise RuntimeError(f'{script} failed ({run.returncode}):\n{run.stderr[-3000:]}')
        return run

    def start(self, script):
        """The launch playing `script`, left running (to be killed)."""
        copy = os.path.join(self.steps, script)
        os.makedirs(self.steps, exist_ok=True)
        shutil.copy(os.path.join(self.demo_dir, script), copy)
        env = dict(os.environ, SORVEL_SANDBOX=self.phone, SORVEL_APP_STORE=self.store)
        return subprocess.Popen([self.reader, '--root', 'reader', '--profile', PROFILE, '--headless', copy],
                                cwd=self.steps, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def tree(self, step):
        return demo_test.parse(os.path.join(self.steps, step + '.txt'))


def wait_held(service, count=1):
    """Waits (at most 30 wall seconds, on the service's side) until `count`
    requests wait on its holds: the wall clock is the only one the two
    processes share."""
    return service.control(f'held?at_least={count}').get('held', 0) >= count


def texts(tree):
    return [v.text for v in tree.all() if v.text and v.shown()]


def visible_page(tree):
    """The main screen's page in view (its wrapper at x = 0), or None."""
    for w in tree.find('QVMultiPageWrapperView'):
        if w.frame[0] == 0 and w.shown():
            return w
    return None


def store_home_shown(tree):
    """The store's web page is the page in view, with no network text."""
    page = visible_page(tree)
    return bool(page and page.find('QVWebView') and not network_problem(page))


def network_problem(view):
    return [v for v in view.find('NetworkProblemView') if v.shown()]


class Faults:
    def __init__(self, road, checks):
        self.road, self.c = road, checks

    @property
    def service(self):
        return self.road.service

    def sign_in(self):
        """Signed in, the app uploads the side-loaded book to the cloud
        space; the upload's block is held and the app killed meanwhile. The
        next launch finishes the upload, once."""
        s = self.service
        s.inject('hold', '/blox/upload_block_chunk')
        proc = self.road.start('store-faults-sign-in.script')
        try:
            self.c.expect('upload-killed', wait_held(s), 'the upload never reached the service')
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        t = self.road.tree('app2-faults-01-store-home')
        self.c.expect('store-home', t.cls == 'UIWindow' and t.frame == FULL, f'the window is {t.cls} {t.frame}')
        self.c.expect('store-home', store_home_shown(t), 'no store page shown')
        t = self.road.tree('app2-faults-02-sign-in')
        self.c.expect('sign-in', len(demo_test.form_fields(t)) == 2, 'no sign-in form with its two fields')
        self.c.expect('upload-killed', s.rows('SELECT COUNT(*) FROM account_tokens')[0][0] >= 1,
                      'the service gave no session')
        self.c.expect('upload-killed', not s.rows("SELECT * FROM drv_files WHERE type = 'file'"),
                      'a file was stored in the cloud space')
        # The held request dies with the service: it is never handled.
        s.stop()
        self.road.service = s.again()
        self.road.play('store-faults-upload-resumed.script')
        t = self.road.tree('app2-faults-03-relaunched')
        self.c.expect('relaunched', store_home_shown(t), 'not on the store home')
        self.upload_finished_once()

    def upload_finished_once(self):
        """The upload of the side-loaded book finished once: one file, one
        block, the book's bytes."""
        s = self.service
        corpus = os.path.join(s.corpus, store_demo.SIDE_LOADED)
        with open(corpus, 'rb') as f:
            digest = hashlib.sha1(f.read()).hexdigest()
        files = s.rows("SELECT name, sha1, size FROM drv_files WHERE type = 'file'")
        self.c.expect('upload-finished', files == [(os.path.basename(corpus), digest, os.path.getsize(corpus))],
                      f'cloud space files {files}')
        blocks = s.rows('SELECT sha1 FROM blox_blocks')
        self.c.expect('upload-finished', blocks == [(digest,)], f'blocks {blocks}: not the book once')

    def offline(self):
        """The service stopped: the store says the network failed, both at
        launch and after a pull-down; back on the same port, the store."""
        self.service.stop()
        try:
            self.road.play('store-faults-offline.script')
        finally:
            self.road.service = self.service.again()
        for step in ('app2-faults-04-offline', 'app2-faults-05-offline-reload'):
            page = visible_page(self.road.tree(step))
            shown = network_problem(page) if page else []
            self.c.expect(step, bool(page and page.find('QVWebView')), 'the store is not the page in view')
            self.c.expect(step, len(shown) == 1, f'{len(shown)} network problem views in view')
            words = texts(shown[0]) if shown else []
            self.c.expect(step, words[:1] == ['Network Problem'] and any('网页无法加载' in w for w in words),
                          f'not the network text: {words}')
        self.road.play('store-faults-online.script')
        t = self.road.tree('app2-faults-06-online')
        self.c.expect('online', store_home_shown(t), 'the store did not come back')

    def top_up_killed(self):
        """The App Store takes the 6.00 tier for Moby-Dick, the service's
        credit of its receipt is held and the app killed meanwhile: nothing
        is credited. The next launch offers the top-up again, credits it
        once; Moby-Dick bought from the balance downloads, its connection
        broken once mid-file and resumed by a range."""
        s = self.service
        s.inject('hold', '/store/v0/payment/iap/recharge.*')
        proc = self.road.start('store-faults-top-up-killed.script')
        try:
            held = wait_held(s)
            self.c.expect('top-up-killed', held, 'the credit of the top-up never reached the service')
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        self.c.expect('top-up-killed', not s.rows('SELECT * FROM purchase_receipts'), 'a receipt was credited')
        self.c.expect('top-up-killed', not [r for r in s.rows('SELECT balance FROM purchase_wallets') if r[0]],
                      'money in the wallet')
        t = self.road.tree('app2-faults-08-confirm-sheet')
        self.c.expect('confirm-sheet', any('6.00' in w for w in texts(t)), f'no 6.00 tier on the sheet: {texts(t)[:12]}')
        # The held request dies with the service: it is never handled.
        s.stop()
        self.road.service = s = s.again()
        s.inject('cut', '/store/v0/file/moby-dick', bytes=400000, times=1)
        self.road.play('store-faults-top-up-resumed.script')
        t = self.road.tree('app2-faults-09-relaunch')
        self.c.expect('relaunch', '有已付款但尚未到账的充值，现在获取吗？' in texts(t), f'no offer of the top-up: {texts(t)[:6]}')
        t = self.road.tree('app2-faults-11-restored')
        self.c.expect('restored', '已到账 6.00 阅豆' in texts(t), 'not told of the credit')
        receipts = s.rows('SELECT transaction_id FROM purchase_receipts WHERE account = ?', account())
        self.c.expect('restored', len(receipts) == 1, f'{len(receipts)} receipts credited, not one')
        bills = s.rows('SELECT kind, item_id, amount FROM currency_bills WHERE account = ?', account())
        self.c.expect('paid', bills == [('book', 'moby-dick', -600)], f'bills {bills}: not the book paid once')
        orders = s.rows('SELECT book_id, paid FROM purchase_orders WHERE account = ?', account())
        self.c.expect('paid', orders == [('moby-dick', 1)], f'orders {orders}')
        wallet = s.rows('SELECT balance FROM purchase_wallets WHERE account = ?', account())
        self.c.expect('paid', [w[0] for w in wallet] == [0], f'wallet {wallet}: 6.00 in, 6.00 out')
        answers = file_answers(s, 'moby-dick')
        self.c.expect('downloaded', answers == [200, 206], f'file answers {answers}: not broken once, then a range')
        f = phone_book_file(self.road.phone, 'moby-dick')
        corpus = os.path.join(s.corpus, store_demo.CATALOG['moby-dick'][0])
        self.c.expect('downloaded', bool(f) and same_bytes(f, corpus), 'the file is not the corpus book')
        cells = shelf_cells(self.road.tree('app2-faults-14-downloaded'))
        self.c.expect('downloaded', len(cells) == 2, f'{len(cells)} cells: not the bought and the side-loaded book')

    def forged_receipt(self):
        """A top-up whose receipt a forger signed: refused by the service,
        nothing credited or paid, and the app says the purchase could not
        be verified."""
        s = self.service
        forger = copy.copy(s.keys)
        forger.receipt_private = store_demo.Keys().receipt_private
        store = store_demo.app_store_config(forger, os.path.join(self.road.work, 'forger'))
        before = s.rows('SELECT transaction_id FROM purchase_receipts')
        self.road.play('store-faults-forged.script', store)
        t = self.road.tree('app2-faults-17-forged')
        words = texts(t)
        self.c.expect('forged', '验证购买失败' in words and any('无法验证购买凭据' in w for w in words),
                      f'the app did not say the receipt was refused: {words[:6]}')
        self.c.expect('forged', s.rows('SELECT transaction_id FROM purchase_receipts') == before, 'a receipt was credited')
        wallet = [w[0] for w in s.rows('SELECT balance FROM purchase_wallets WHERE account = ?', account())]
        self.c.expect('forged', wallet in ([], [0]), f'wallet {wallet}')
        orders = s.rows("SELECT paid FROM purchase_orders WHERE book_id = 'childrens-literature'")
        self.c.expect('forged', all(p == 0 for (p,) in orders), 'the book was paid')
        self.c.expect('forged', any(l.startswith('POST /store/v0/payment/iap/recharge6 ') for l in s.log),
                      'the receipt never reached the service')

    def download_killed(self):
        """Children's Literature bought; its download caught mid-file and the
        app killed: the next launch downloads it once more, from the bytes
        kept on disk (by a range) when there are any, and the file is the
        corpus book."""
        s = self.service
        s.inject('stall', '/store/v0/file/childrens-literature', bytes=50000, times=1)
        proc = self.road.start('store-faults-download-killed.script')
        try:
            self.c.expect('download-killed', wait_held(s), 'the download never started')
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        # What reached the disk before the kill (the file is written in
        # large pieces) is asked for no more.
        part = os.path.join(self.road.phone, 'Home', 'tmp', 'childrens-literature.epub.download')
        kept = os.path.getsize(part) if os.path.exists(part) else 0
        t = self.road.tree('app2-faults-18-forged-offered')
        self.c.expect('forged-offered', '有已付款但尚未到账的充值，现在获取吗？' in texts(t),
                      'the refused top-up is not offered again')
        s.clear()
        self.road.play('store-faults-download-resumed.script')
        answers = file_answers(s, 'childrens-literature')
        self.c.expect('download-resumed', answers == [200, 206 if kept else 200],
                      f'file answers {answers} with {kept} bytes kept at the kill')
        f = phone_book_file(self.road.phone, 'childrens-literature')
        corpus = os.path.join(s.corpus, store_demo.CATALOG['childrens-literature'][0])
        self.c.expect('download-resumed', bool(f) and same_bytes(f, corpus), 'the file is not the corpus book')
        cells = shelf_cells(self.road.tree('app2-faults-19-download-resumed'))
        self.c.expect('download-resumed', len(cells) == 3, f'{len(cells)} cells, not three')
        orders = s.rows("SELECT paid FROM purchase_orders WHERE book_id = 'childrens-literature'")
        self.c.expect('download-resumed', orders == [(1,)], f'orders {orders}: not paid once')

    def serial_order_failed(self):
        """The serial's chapter 2 ordered: the service answers 500, the app
        offers to retry, nothing is charged; the retry buys it once."""
        s = self.service
        s.inject('fail', '/store/v0/payment/fiction/create', status=500, times=1)
        self.road.play('store-faults-serial.script')
        t = self.road.tree('app2-faults-21-chapter-2-price')
        self.c.expect('chapter-2-price', any('购买本章' == w for w in texts(t)), 'no Buy on chapter 2\'s page')
        t = self.road.tree('app2-faults-22-order-failed')
        words = texts(t)
        self.c.expect('order-failed', '重试' in words and '无法获取这本书的购买信息' in words,
                      f'no retry offered: {words[:8]}')
        failed = [l for l in s.log if l.startswith('POST /store/v0/payment/fiction/create 500')]
        self.c.expect('order-failed', len(failed) == 1, f'{len(failed)} orders answered 500')
        chapters = [c for (c,) in s.rows("SELECT chapter_id FROM currency_fiction_chapters WHERE fiction_id = '9001'")]
        self.c.expect('chapter-2', chapters.count('9001002') == 1, f'chapters bought {chapters}')
        charged = s.rows("SELECT amount FROM currency_bills WHERE kind = 'fiction' AND account = ?", account())
        self.c.expect('chapter-2', len(charged) == len(chapters), f'charges {charged} for chapters {chapters}')
        self.c.expect('chapter-2', bool(demo_test.visible_panel(self.road.tree('app2-faults-23-chapter-2'))),
                      'the chapter is not shown')


def account():
    return 'user:' + store_demo.USER


def phone_book_file(phone, book_id):
    """The bought book's file in the phone's library, or None."""
    path = os.path.join(phone, 'Home', 'Library', 'Application Support', 'BookData', book_id, book_id + '.epub')
    return path if os.path.exists(path) else None


def same_bytes(a, b):
    with open(a, 'rb') as x, open(b, 'rb') as y:
        return x.read() == y.read()


def file_answers(service, book_id):
    """The statuses the service answered the book's file requests with."""
    return [int(line.rsplit(' ', 1)[1]) for line in service.log
            if line.startswith(f'GET /store/v0/file/{book_id} ')]


def shelf_cells(tree):
    page = visible_page(tree)
    return [v for v in page.find('BookShelfCollectionViewCell') if v.shown()] if page else []


def alert_texts(tree):
    return [t for t in texts(tree)]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, demo_dir, corpus = (os.path.abspath(a) for a in sys.argv[1:5])
    out = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    needed = [v[0] for v in store_demo.CATALOG.values()] + [store_demo.SIDE_LOADED]
    missing = [n for n in needed if not os.path.exists(os.path.join(corpus, n))]
    if missing:
        print(f'skipped: {", ".join(missing)} not in {corpus}')
        return 77
    work = tempfile.mkdtemp(prefix='sorvel-store-faults-')
    checks = demo_test.Checks()
    road = None
    try:
        service = FaultService(service_exe, os.path.join(work, 'service'), corpus, store_demo.Keys())
        road = Road(reader, demo_dir, work, service)
        faults = Faults(road, checks)
        faults.sign_in()
        faults.offline()
        faults.top_up_killed()
        faults.forged_receipt()
        faults.download_killed()
        faults.serial_order_failed()
    except (RuntimeError, OSError, AssertionError, urllib.error.URLError) as e:
        checks.failures.append(f'the road stopped: {e}')
    finally:
        if road:
            road.service.stop()
        steps = os.path.join(work, 'steps')
        if out and os.path.isdir(steps):
            os.makedirs(out, exist_ok=True)
            for name in sorted(os.listdir(steps)):
                if name.startswith('app2-faults-'):
                    shutil.copy(os.path.join(steps, name), out)
        if road and checks.failures:
            print('\n'.join(road.service.log[-40:]))
        shutil.rmtree(work, ignore_errors=True)
    for f in checks.failures:
        print('FAIL', f)
    if not checks.failures:
        print('the faults road: every step as expected')
    return 1 if checks.failures else 0


if __name__ == '__main__':
    sys.exit(main())
