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
         'serial-chapter-2', 'serial-chapter-3', 'serial-balance', 'store-again')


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
    """The currency account's balance (the label under "阅豆余额") in
    hundredths, or None."""
    labels = [v for v in tree.find('UILabel') if v.shown() and v.text]
    for i, v in enumerate(labels[:-1]):
        if v.text == '阅豆余额':
            m = re.fullmatch(r'(\d+)\.(\d\d)', labels[i + 1].text)
            return int(m.group(1)) * 100 + int(m.group(2)) if m else None
    return None


def chapter_shown(tree):
    """The chapter index (0 is chapter 1) of the reading view's first
    character, or None."""
    for v in tree.find('ReadingView'):
        m = re.search(r' value="(-?\d+),', v.rest)
        if m:
            return int(m.group(1))
    return None


def check_trees(trees, c):
    def balance(step, want):
        got = balance_shown(trees[step])
        c.expect(step, got == want, f'the account shows a balance of {got}, not {want}')

    t = trees['bill-center']
    balance('bill-center', 0)
    c.expect('bill-center', not has_text(t, '确定'), 'the first visit\'s guide is still up')
    t = trees['recharge-tiers']
    for _, value in TIERS.values():
        c.expect('recharge-tiers', has_text(t, f'{value // 100}.00阅豆'), f'no tier of {value // 100}.00')
    t = trees['recharge-pay']
    sheets = shown(t, 'SKPaymentSheet')
    c.expect('recharge-pay', len(sheets) == 1, 'no App Store confirm sheet')
    c.expect('recharge-pay', has_text(t, '6.00 CNY'), 'the sheet does not show the first tier\'s price')
    t = trees['recharged']
    c.expect('recharged', not shown(t, 'SKPaymentSheet'), 'the confirm sheet is still up')
    balance('recharged', TOPUP)

    t = trees['book-detail']
    c.expect('book-detail', bool(shown(t, 'QVWebView')) and has_text(t, "Children's Literature"),
             'not the book\'s store page')
    t = trees['book-confirm']
    c.expect('book-confirm', has_text(t, '价格：3.00阅豆') and has_text(t, f'余额：{TOPUP // 100}.00阅豆'),
             'the confirmation does not show the price and the balance')
    c.expect('book-confirm', has_text(t, '购买') and has_text(t, '取消'), 'no buy and cancel buttons')
    t = trees['book-bought']
    c.expect('book-bought', bool(shown(t, 'QVWebView')) and not has_text(t, '价格：'), 'the confirmation is still up')
    t = trees['book-shelf']
    cells = shown(t, 'BookShelfCollectionViewCell')
    c.expect('book-shelf', len(cells) == 2, f'{len(cells)} books on the shelf, not the side-loaded one and the bought one')

    t = trees['serial-store']
    c.expect('serial-store', bool(shown(t, 'QVWebView')) and not shown(t, 'ReadingView'), 'not the store')
    t = trees['serial-chapter-1']
    c.expect('serial-chapter-1', bool(shown(t, 'ReadingView')), 'the serial is not open')
    c.expect('serial-chapter-1', not shown(t, 'ReadingFictionPage'), 'chapter 1 asks to be bought')
    t = trees['serial-chapter-2-price']
    pages = shown(t, 'ReadingFictionPage')
    c.expect('serial-chapter-2-price', len(pages) == 1, 'no chapter purchase page')
    c.expect('serial-chapter-2-price', has_text(t, 'Chapter 2. The Carpet-Bag.'), 'not chapter 2\'s page')
    want = f'价格：{CHAPTER_PRICE / 100:.2f}阅豆    余额：{(TOPUP - BOOK_PRICE) / 100:.2f}阅豆'
    c.expect('serial-chapter-2-price', has_text(t, want), f'no price line "{want}"')
    c.expect('serial-chapter-2-price', has_text(t, '自动购买下一章'), 'no automatic payment box')
    for step, chapter in (('serial-chapter-2', 1), ('serial-chapter-3', 2)):
        t = trees[step]
        c.expect(step, not shown(t, 'ReadingFictionPage'), 'a purchase page, not the chapter\'s text')
        c.expect(step, chapter_shown(t) == chapter, f'chapter index {chapter_shown(t)}, not {chapter}')
    balance('serial-balance', TOPUP - BOOK_PRICE - 3 * CHAPTER_PRICE)
    t = trees['store-again']
    c.expect('store-again', bool(shown(t, 'QVWebView')) and not shown(t, 'ReadingView') and
             not shown(t, 'BillCenterViewController'), 'not back on the store tab')


# ---------------------------------------------------------------- the service

def check_service(folder, c):
    """The wallet, the one top-up, the book paid with the currency and the
    chapters bought: 2 and 3, and 4 ahead once chapter 3 is reached, each
    once."""
    db = sqlite3.connect(os.path.join(folder, 'service.db'))
    try:
        wallets = dict(db.execute('SELECT environment, balance FROM purchase_wallets WHERE account = ?',
                                  (ACCOUNT,)).fetchall())
        want = TOPUP - BOOK_PRICE - 3 * CHAPTER_PRICE
        c.expect('service', wallets == {1: want}, f'wallets {wallets}, not {want} in the sandbox one')
        topups = db.execute("SELECT book_id FROM purchase_receipts WHERE account = ? AND book_id LIKE 'tier:%'",
                            (ACCOUNT,)).fetchall()
        c.expect('service', topups == [('tier:com.sorvel.velcoin.1',)], f'top-ups credited {topups}')
        orders = db.execute('SELECT book_id, iapcode, price, paid FROM purchase_orders WHERE account = ? AND book_id = ?',
                            (ACCOUNT, BOOK)).fetchall()
        c.expect('service', orders == [(BOOK, '', BOOK_PRICE / 100, 1)], f'orders of {BOOK}: {orders}')
        bills = db.execute('SELECT kind, item_id, amount FROM currency_bills WHERE account = ? ORDER BY id',
                           (ACCOUNT,)).fetchall()
        want_bills = [('book', BOOK, -BOOK_PRICE)] + [('fiction', SERIAL, -CHAPTER_PRICE)] * 3
        c.expect('service', bills == want_bills, f'bills {bills}')
        chapters = sorted(r[0] for r in db.execute(
            'SELECT chapter_id FROM currency_fiction_chapters WHERE account = ? AND fiction_id = ?', (ACCOUNT, SERIAL)))
        c.expect('service', chapters == [f'{SERIAL}00{n}' for n in (2, 3, 4)], f'chapters bought {chapters}')
    finally:
        db.close()


def check(trees, work, c):
    missing = [s for s in STEPS if s not in trees]
    c.expect('currency', not missing, f'no tree written for {missing}')
    if not missing:
        check_trees(trees, c)
    check_service(work['service'], c)


# ---------------------------------------------------------------- the program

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
        if os.environ.get('SORVEL_KEEP_DB'):
            shutil.copy(os.path.join(work, 'service', 'service.db'), os.environ['SORVEL_KEEP_DB'])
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
