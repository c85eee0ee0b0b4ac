#!/usr/bin/env python3
"""The store road played headless (store_demo.road): the phone's scripts at
the iPhone 6 Plus profile, then the iPad's, each step's view tree checked,
then what the service keeps and what the phone holds.

usage: store_demo_test.py SORVEL_READER SORVEL_SERVICE DEMO_DIR LIBRARY [OUT_DIR]
LIBRARY is "sample" (the sample library, written for the run, played with
DEMO_DIR's scripts) or the corpus folder (played with DEMO_DIR/corpus's);
exits 77 (skipped) without the corpus books. OUT_DIR keeps the step
pictures and trees to look at.

Other parts of the road add their checks in modules beside this file, each
with check(trees, work, c): trees maps a step name (app2-NN-NAME) to its
parsed view tree, work holds the 'service', 'phone' and 'ipad' folders, c
is the Checker, whose lib is the library played (libraries.py). A module
not there is skipped."""
import hashlib
import importlib
import json
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import demo_test  # noqa: E402
import libraries  # noqa: E402
import sample_library  # noqa: E402
import store_demo  # noqa: E402

# Modules of the other parts of the road, checked when present.
PART_CHECKS = ('store_checks_currency', 'store_checks_library')
# Step name -> what it waits for: its picture is written, its checks are not run.
PENDING = {}
FULL = (0.0, 0.0, 414.0, 736.0)


class Checker(demo_test.Checks):
    """demo_test's failure list, and the checks the parts share; lib is the
    library the road plays on."""

    def __init__(self, lib):
        super().__init__()
        self.lib = lib

    def labels(self, tree, text):
        """The shown labels whose text holds `text`."""
        return [v for v in tree.all() if v.cls == 'UILabel' and v.text and text in v.text and v.shown()]


def read_trees(steps):
    trees = {}
    for name in sorted(os.listdir(steps)):
        m = re.match(r'app2-\d\d-(.+)\.txt$', name)
        if m:
            trees[m.group(1)] = demo_test.parse(os.path.join(steps, name))
    return trees


def scripted_steps(script):
    return [m.group(1) for m in re.finditer(r'dump app2-\d\d-(\S+)\.txt', open(script, encoding='utf-8').read())]


def page_shown(tree):
    """The main screen's page at the left edge: 'store', 'shelf' or None."""
    for wrapper in tree.find('QVMultiPageWrapperView'):
        if wrapper.frame[0] == 0 and wrapper.shown():
            if wrapper.find('ShelfCollectionView'):
                return 'shelf'
            if wrapper.find('QVWebView'):
                return 'store'
    return None


def check_steps(trees, c):
    """The phone's first half: sign-in, search, detail, buying, shelf,
    reading, highlight, share, the own feed, the store tab."""
    t = trees['store-home']
    c.expect('store-home', t.cls == 'UIWindow' and t.frame == FULL, f'the window is {t.cls} {t.frame}')
    c.expect('store-home', page_shown(t) == 'store', 'the main screen does not show the store tab')
    for tab in ('发现', '书城', '书架'):
        c.expect('store-home', bool(c.labels(t, tab)), f'no "{tab}" tab title')

    c.expect('sign-in', len(demo_test.form_fields(trees['sign-in'])) == 2, 'not the two fields of the sign-in form')
    t = trees['signed-in']
    c.expect('signed-in', not demo_test.form_fields(t), 'the sign-in form is still up')
    c.expect('signed-in', bool(c.labels(t, 'reader')), 'the side menu does not name the account')

    t = trees['search-hints']
    bars = [v for v in t.find('UISearchBar') if v.shown()]
    c.expect('search-hints', len(bars) == 1, f'{len(bars)} search bars')
    hints = [v for s in t.find('ShelfSearchCollectionView') for v in s.find('UITableViewCell') if v.shown()]
    hint_texts = [label.text for h in hints for label in h.find('UILabel') if label.text]
    c.expect('search-hints', hint_texts == c.lib.search_hints, f'hints {hint_texts}')

    t = trees['search-result']
    pages = [v for v in t.find('QVWebView') if v.shown() and v.frame[3] > 600]
    c.expect('search-result', bool(pages), 'no result page over the search screen')

    t = trees['detail']
    c.expect('detail', any(v.frame[1] >= 20 and v.frame[1] < 76 for v in c.labels(t, c.lib.main_title)),
             'the detail page\'s bar does not name the book')
    c.expect('detail', not t.find('ShelfSearchCollectionView'), 'the search screen is still in front')

    t = trees['buy']
    tiers = [v.text for v in c.labels(t, '阅豆') if v.frame[3] == 44]
    c.expect('buy', tiers == ['6.00阅豆', '30.00阅豆', '98.00阅豆'], f'tiers {tiers}')

    t = trees['confirm-sheet']
    sheets = t.find('SKPaymentSheet')
    c.expect('confirm-sheet', len(sheets) == 1, f'{len(sheets)} confirm sheets')
    if sheets:
        texts = [v.text for v in sheets[0].all() if v.cls == 'UILabel' and v.text]
        for want in ('App Store', '6.00 阅豆', '6.00 CNY', 'Buy', 'Cancel'):
            c.expect('confirm-sheet', want in texts, f'no "{want}" on the sheet ({texts})')
        x, y, w, h = sheets[0].frame
        c.expect('confirm-sheet', y + h == 736 and w == 414, f'the sheet is at {sheets[0].frame}')
    c.expect('paid', not trees['paid'].find('SKPaymentSheet'), 'the confirm sheet stayed')
    c.expect('paid', not c.labels(trees['paid'], '阅豆'), 'the tier panel stayed')

    t = trees['downloaded']
    c.expect('downloaded', page_shown(t) == 'shelf', 'the main screen does not show the shelf')
    # The bought book and the side-loaded one; the newest, the bought one, first.
    cells = sorted((v for v in t.find('BookShelfCollectionViewCell') if v.shown()), key=lambda v: (v.frame[1], v.frame[0]))
    c.expect('downloaded', len(cells) == 2, f'{len(cells)} books on the shelf')
    if cells:
        x, y, w, h = cells[0].frame
        c.expect('downloaded', x <= 76 <= x + w and y + 76 <= 180 <= y + 76 + h, f'the first cell is at {cells[0].frame}')

    t = trees['open']
    views = t.find('ReadingView')
    c.expect('open', len(views) == 1 and views[0].frame == FULL, 'no full-screen reading view')
    opened = demo_test.page_number(t)
    read = demo_test.page_number(trees['read'])
    c.expect('read', read is not None and read == (opened or 0) + 2, f'page {read} after opening at {opened}')

    t = trees['highlight']
    panel = demo_test.visible_panel(t)
    marks = [v for v in panel.all() if v.cls == 'ReadingDigestView' and v.shown()] if panel else []
    c.expect('highlight', bool(marks), 'no highlight on the page')
    if marks:
        top = min(marks, key=lambda v: v.frame[1])
        c.expect('highlight', top.frame[0] < 120 and top.frame[2] > 100, f'the highlight is at {top.frame}')
    c.expect('highlight', bool(c.labels(t, '分享')), 'no share in the highlight\'s menu')

    t = trees['share']
    c.expect('share', bool(c.labels(t, '分享到')), 'no share chooser')
    for target in ('书友动态', '新浪微博', '微信好友', '朋友圈'):
        c.expect('share', bool(c.labels(t, target)), f'no "{target}" target')

    # Posted at once, without a compose screen: the outcome over the page.
    t = trees['own-feed']
    c.expect('own-feed', not [v for v in c.labels(t, '分享到') if v.text == '分享到'], 'the chooser stayed')
    c.expect('own-feed', not t.find('SNSShareViewController'), 'a compose screen opened')
    huds = [v for v in t.find('QVProgressHUD') if v.shown()]
    said = [label.text for h in huds for label in h.find('UILabel') if label.text and label.shown()]
    c.expect('own-feed', said == ['分享成功'], f'the outcome shown is {said}')
    c.expect('own-feed', bool(t.find('ReadingView')), 'the book is no longer open')

    t = trees['store-tab']
    c.expect('store-tab', not t.find('ReadingView'), 'the book is still open')
    c.expect('store-tab', page_shown(t) == 'store', 'the main screen does not show the store tab')


def own_feed_notes(service_url):
    """The road account's note feeds as the service answers them: (book id,
    passage, note) each. Signs in as the account from a device of its own."""
    def post(path, fields, cookie=None):
        req = urllib.request.Request(service_url + path, urllib.parse.urlencode(fields).encode())
        if cookie:
            req.add_header('Cookie', cookie)
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode())
    session = post('account/v0/passport/login', {'username': store_demo.USER, 'password': store_demo.PASSWORD},
                   'device_id=store-demo-check')
    data = session.get('data') or {}
    cookie = f'device_id=store-demo-check; user_id={data.get("user_id", "")}; token={data.get("token", "")}'
    answer = post('sns/v0/feeds/get', {'friend_id': store_demo.USER}, cookie)
    notes = []
    for feed in answer.get('feeds') or []:
        if feed.get('feed_type') != 1:
            continue
        try:
            body = json.loads(feed.get('data') or '')
        except ValueError:
            body = {}
        notes.append((feed.get('book_id'), body.get('reftext'), body.get('notes')))
    return notes


def check_own_feed(service_url, c):
    """The highlight went to the own feed once, with its passage and no note."""
    try:
        notes = own_feed_notes(service_url)
    except (OSError, ValueError) as e:
        c.expect('service', False, f'the own feed is not readable: {e}')
        return
    c.expect('service', notes == [(c.lib.main, c.lib.passage, '')], f'the own feed holds {notes}')


def same_file(path, corpus_file):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        h.update(f.read())
    g = hashlib.sha256()
    with open(corpus_file, 'rb') as f:
        g.update(f.read())
    return h.digest() == g.digest()


def check_service_and_phone(work, c):
    """The order paid from the balance the App Store's receipt credited once,
    and the bought book's file on the phone equal to the catalog's file."""
    main = c.lib.main
    db = sqlite3.connect(os.path.join(work['service'], 'service.db'))
    account = 'user:' + store_demo.USER
    try:
        orders = db.execute('SELECT book_id, paid FROM purchase_orders WHERE account = ?', (account,)).fetchall()
        c.expect('service', (main, 1) in orders, f'orders {orders}')
        c.expect('service', orders.count((main, 1)) == 1, f'{main} paid {orders.count((main, 1))} times')
        receipts = db.execute('SELECT * FROM purchase_receipts').fetchall()
        tier = [r for r in receipts if 'tier:com.sorvel.velcoin.1' in r]
        c.expect('service', len(tier) == 1, f'the top-up\'s transaction recorded {len(tier)} times ({receipts})')
        bills = db.execute("SELECT kind, item_id, amount FROM currency_bills WHERE account = ? AND kind = 'book'",
                           (account,)).fetchall()
        c.expect('service', ('book', main, -600) in bills, f'book bills {bills}')
        items = db.execute('SELECT * FROM purchase_items').fetchall()
        c.expect('service', any(main in str(i) for i in items), f'{main} is not in the purchased list')
    finally:
        db.close()
    book = c.lib.main_file()
    size = os.path.getsize(book)
    found = []
    for top, _, files in os.walk(os.path.join(work['phone'], 'Home')):
        for name in files:
            path = os.path.join(top, name)
            if os.path.getsize(path) == size and same_file(path, book):
                found.append(path)
    c.expect('phone', bool(found), f'no whole copy of {os.path.basename(book)} on the phone')


def part_checks(trees, work, c):
    for name in PART_CHECKS:
        try:
            module = importlib.import_module(name)
        except ModuleNotFoundError as e:
            if e.name != name:
                raise
            continue
        module.check(trees, work, c)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    exe, service_exe, demo_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    keep = sys.argv[5] if len(sys.argv) > 5 else None
    work = tempfile.mkdtemp(prefix='sorvel-store-test-')
    if sys.argv[4] == 'sample':
        sample_library.write(os.path.join(work, 'library'))
        lib = libraries.sample(os.path.join(work, 'library'))
        lib.scripts = demo_dir
    else:
        lib = libraries.corpus(os.path.abspath(sys.argv[4]))
        lib.scripts = os.path.join(demo_dir, 'corpus')
    missing = libraries.missing(lib)
    if missing:
        print('skipped: no ' + ', '.join(missing))
        shutil.rmtree(work, ignore_errors=True)
        return 77
    phone_scripts, ipad_scripts = store_demo.default_scripts(lib.scripts)
    c = Checker(lib)
    service = None
    try:
        try:
            service, phone, ipad, steps = store_demo.road(exe, service_exe, lib, work, phone_scripts, ipad_scripts)
        except RuntimeError as e:
            print(e)
            return 1
        check_own_feed(service.url, c)
        # The service started again on its data still holds the post.
        service.stop()
        service = store_demo.StoreService(service.exe, service.folder, service.corpus, service.keys,
                                          catalog_books=lib.catalog)
        check_own_feed(service.url, c)
        service.stop()
        trees = read_trees(steps)
        wanted = [s for script in phone_scripts + ipad_scripts for s in scripted_steps(script)]
        absent = [s for s in wanted if s not in trees]
        c.expect('script', not absent, f'no tree written for {absent}')
        if not absent:
            check_steps(trees, c)
        paths = {'service': os.path.join(work, 'service'), 'phone': phone, 'ipad': ipad}
        check_service_and_phone(paths, c)
        part_checks(trees, paths, c)
        if keep:
            shutil.rmtree(keep, ignore_errors=True)
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(steps):
                if name.startswith('app2-'):
                    shutil.copy(os.path.join(steps, name), keep)
    finally:
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)
    for f in c.failures:
        print('FAIL: ' + f)
    if PENDING:
        print('pending: ' + ', '.join(f'{k} ({v})' for k, v in PENDING.items()))
    return 1 if c.failures else 0


if __name__ == '__main__':
    sys.exit(main())
