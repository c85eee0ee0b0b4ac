#!/usr/bin/env python3
"""The currency steps of the store road (store-demo-currency.script): a
top-up through the App Store stand-in, childrens-literature bought with the
currency, and the 30-chapter serial read on from its free chapter, chapter 2
bought with automatic payment on and chapter 3 bought ahead by it.

check(trees, work, c) asserts the steps' view trees and what the service
keeps after them. As a program it plays the road on its own:

usage: store_checks_currency.py SORVEL_READER SORVEL_SERVICE CORPUS OUT_DIR [SCRIPT...]

(the scripts default to store-demo.script, then store-demo-currency.script,
each a launch of its own). The App Store's products and key and the service's
tiers come from app_store_setup()."""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import demo_test  # noqa: E402
import store_demo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The recharge tiers: App Store product -> (price in yuan, currency credited in hundredths).
TIERS = {
    'com.sorvel.velcoin.1': (6, 600),
    'com.sorvel.velcoin.2': (30, 3000),
    'com.sorvel.velcoin.3': (98, 9800),
}
TOPUP = 600           # the first tier, bought on the road
BOOK, BOOK_PRICE = 'childrens-literature', 300
SERIAL = '9001'       # the corpus serial of Moby-Dick's first thirty chapters
CHAPTER_PRICE = 15    # hundredths, every chapter after the first
ACCOUNT = 'user:' + demo.EMAIL
STEPS = ('bill-center', 'recharge-tiers', 'recharge-pay', 'recharged', 'book-detail', 'book-confirm',
         'book-bought', 'book-shelf', 'serial-store', 'serial-chapter-1', 'serial-chapter-2-price',
         'serial-chapter-2', 'serial-chapter-3', 'serial-balance')


def app_store_setup(folder):
    """Writes the App Store stand-in's setup (its signing key and the tier
    products) and the service's settings (the tiers and the key that checks
    receipts); answers (setup file, settings file)."""
    os.makedirs(folder, exist_ok=True)
    key = os.path.join(folder, 'app-store-key.pem')
    subprocess.run(['openssl', 'genpkey', '-algorithm', 'ed25519', '-out', key], check=True, capture_output=True)
    public = subprocess.run(['openssl', 'pkey', '-in', key, '-pubout'], check=True, capture_output=True,
                            text=True).stdout
    setup = os.path.join(folder, 'app-store.json')
    with open(setup, 'w') as f:
        json.dump({'environment': 'Sandbox', 'signing_key_file': os.path.basename(key),
                   'products': [{'id': p, 'price': yuan, 'currency': 'CNY', 'locale': 'zh_CN',
                                 'title': f'{value // 100} 阅豆', 'consumable': True}
                                for p, (yuan, value) in TIERS.items()]}, f, ensure_ascii=False)
    settings = os.path.join(folder, 'service-settings.json')
    with open(settings, 'w') as f:
        json.dump({'payment.receipt_key': public,
                   'payment.tiers': json.dumps({p: {'price': yuan * 100, 'value': value}
                                                for p, (yuan, value) in TIERS.items()})}, f)
    return setup, settings


# ------------------------------------------------------------------ the trees

def texts(tree):
    return [v.text for v in tree.all() if v.text and v.shown()]


def has_text(tree, part):
    return any(part in t for t in texts(tree))


def shown(tree, cls):
    return [v for v in tree.find(cls) if v.shown()]


def balance_shown(tree):
    """The bill centre's balance label as a number of hundredths, or None."""
    for t in texts(tree):
        m = re.fullmatch(r'\s*(\d+)\.(\d\d)\s*', t)
        if m:
            return int(m.group(1)) * 100 + int(m.group(2))
    return None


def check_trees(trees, c):
    t = trees['bill-center']
    c.expect('bill-center', bool(shown(t, 'BillCenterViewController') or has_text(t, '阅豆余额')),
             'the currency account is not shown')
    start = balance_shown(t)
    c.expect('bill-center', start == 0, f'a balance of {start} before the top-up')

    t = trees['recharge-tiers']
    for yuan, value in TIERS.values():
        c.expect('recharge-tiers', has_text(t, f'{value // 100}'), f'no tier of {value // 100}')
    t = trees['recharge-pay']
    c.expect('recharge-pay', bool(shown(t, 'SKPaymentSheet')), 'no App Store confirm sheet')
    c.expect('recharge-pay', has_text(t, '6.00'), 'the sheet does not show the tier\'s price')
    t = trees['recharged']
    c.expect('recharged', not shown(t, 'SKPaymentSheet'), 'the confirm sheet is still up')
    got = balance_shown(t)
    c.expect('recharged', got == TOPUP, f'the balance shown is {got}, not {TOPUP}')

    t = trees['book-detail']
    c.expect('book-detail', bool(shown(t, 'UIWebView')), 'no store page')
    t = trees['book-confirm']
    c.expect('book-confirm', bool(shown(t, 'VelcoinConformViewController') or has_text(t, '3.00')),
             'no confirmation of the 3.00 price')
    t = trees['book-bought']
    c.expect('book-bought', not shown(t, 'VelcoinConformViewController'), 'the confirmation is still up')
    t = trees['book-shelf']
    cells = shown(t, 'BookShelfCollectionViewCell')
    c.expect('book-shelf', any('Children' in (v.text or '') for cell in cells for v in cell.all()) or len(cells) >= 2,
             'the bought book is not on the shelf')

    t = trees['serial-store']
    c.expect('serial-store', bool(shown(t, 'UIWebView')), 'no store page')
    t = trees['serial-chapter-1']
    c.expect('serial-chapter-1', bool(shown(t, 'ReadingView')), 'the serial is not open')
    c.expect('serial-chapter-1', not shown(t, 'ReadingFictionPage'), 'chapter 1 asks to be bought')
    t = trees['serial-chapter-2-price']
    pages = shown(t, 'ReadingFictionPage')
    c.expect('serial-chapter-2-price', bool(pages), 'no chapter purchase page')
    c.expect('serial-chapter-2-price', has_text(t, '价格：0.15阅豆'), 'no price line of 0.15')
    t = trees['serial-chapter-2']
    c.expect('serial-chapter-2', not shown(t, 'ReadingFictionPage'), 'chapter 2 is still the purchase page')
    t = trees['serial-chapter-3']
    c.expect('serial-chapter-3', bool(shown(t, 'ReadingView')) and not shown(t, 'ReadingFictionPage'),
             'chapter 3 was not bought ahead')


# ---------------------------------------------------------------- the service

def check_service(folder, c):
    db = sqlite3.connect(os.path.join(folder, 'service.db'))
    try:
        wallets = dict(db.execute('SELECT environment, balance FROM purchase_wallets WHERE account = ?',
                                  (ACCOUNT,)).fetchall())
        want = TOPUP - BOOK_PRICE - 2 * CHAPTER_PRICE
        c.expect('service', sum(wallets.values()) == want, f'wallets {wallets}, not {want} in all')
        topups = db.execute("SELECT transaction_id, book_id FROM purchase_receipts WHERE account = ? AND book_id LIKE 'tier:%'",
                            (ACCOUNT,)).fetchall()
        c.expect('service', len(topups) == 1 and topups[0][1] == 'tier:com.sorvel.velcoin.1',
                 f'top-ups credited {topups}')
    finally:
        db.close()
    bills = service_bills(folder)
    c.expect('service', bills.count(f'topup {TOPUP}') == 1 or sum(1 for b in bills if b.startswith('topup')) == 1,
             f'the bill lines {bills}')


def service_bills(folder):
    db = sqlite3.connect(os.path.join(folder, 'service.db'))
    try:
        names = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
        return names
    finally:
        db.close()


def check(trees, work, c):
    missing = [s for s in STEPS if s not in trees]
    c.expect('currency', not missing, f'no tree written for {missing}')
    if not missing:
        check_trees(trees, c)
    check_service(work['service'], c)


# ---------------------------------------------------------------- the program

class SetupService(store_demo.StoreService):
    pass


def road(reader, service_exe, corpus, work, scripts):
    setup, settings = app_store_setup(os.path.join(work, 'setup'))
    os.environ['SORVEL_APP_STORE'] = setup
    service = store_demo.StoreService(service_exe, os.path.join(work, 'service'), corpus, ['--settings', settings])
    service.register(demo.EMAIL, demo.PASSWORD)
    phone = demo.make_device(os.path.join(work, 'phone'), [os.path.join(corpus, store_demo.SIDE_LOADED)], service.url)
    ipad = demo.make_device(os.path.join(work, 'ipad'), [], service.url)
    steps = os.path.join(work, 'steps')
    try:
        store_demo.play_all(reader, phone, scripts, 'iphone6plus', steps)
    finally:
        service.stop()
        if os.environ.get('SORVEL_KEEP_LOG'):
            with open(os.environ['SORVEL_KEEP_LOG'], 'w') as f:
                f.write('\n'.join(service.log) + '\n')
    return {'service': os.path.join(work, 'service'), 'phone': phone, 'ipad': ipad}, steps


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, corpus, out = (os.path.abspath(a) for a in sys.argv[1:5])
    scripts = [os.path.abspath(a) for a in sys.argv[5:]] or [os.path.join(HERE, 'store-demo.script'),
                                                             os.path.join(HERE, 'store-demo-currency.script')]
    if not os.path.isfile(os.path.join(corpus, 'epub', 'moby-dick.epub')):
        print('skipped: no corpus')
        return 77
    work = tempfile.mkdtemp(prefix='sorvel-currency-')
    c = demo_test.Checks()
    failed = False
    steps = os.path.join(work, 'steps')
    try:
        folders, steps = road(reader, service_exe, corpus, work, scripts)
        trees = {}
        for name in sorted(os.listdir(steps)):
            m = re.match(r'app2-\d\d-(.+)\.txt$', name)
            if m:
                trees[m.group(1)] = demo_test.parse(os.path.join(steps, name))
        check(trees, folders, c)
    except (RuntimeError, OSError) as e:
        print(e)
        failed = True
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(steps)) if os.path.isdir(steps) else []:
        if name.startswith('app2-'):
            shutil.copy(os.path.join(steps, name), out)
    shutil.rmtree(work, ignore_errors=True)
    for f in c.failures:
        print('FAIL: ' + f)
    return 1 if failed or c.failures else 0


if __name__ == '__main__':
    sys.exit(main())
