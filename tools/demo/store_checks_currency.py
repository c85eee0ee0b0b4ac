#!/usr/bin/env python3
"""The currency steps of the store road (store-demo-currency.script): a
top-up through the App Store stand-in from the currency account, a second
book (the library's second) bought with the currency, and the 30-chapter
serial read on from its free chapter, chapter 2 bought with automatic
payment on and the next chapters bought ahead by it.

check(trees, work, c) asserts the steps' view trees and what the service
keeps after them; store_demo_test.py calls it after the whole road. As a
program it plays the road's phone scripts up to this part on their own:

usage: store_checks_currency.py SORVEL_READER SORVEL_SERVICE LIBRARY OUT_DIR [SCRIPT...]

(the scripts default to store-demo.script, then store-demo-currency.script,
each a launch of its own)."""
import os
import re
import shutil
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import demo_test  # noqa: E402
import libraries  # noqa: E402
import store_demo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TIERS = store_demo.TIERS
# The tier this part buys (hundredths): the second, so that the first half's
# top-up of the first tier stays the only one of its kind.
TOPUP_TIER = 'com.sorvel.velcoin.2'
TOPUP = TIERS[TOPUP_TIER][1]
SERIAL = '9001'       # the library's serial of thirty chapters
CHAPTER_PRICE = 15    # hundredths, every chapter after the first
ACCOUNT = 'user:' + store_demo.USER
STEPS = ('bill-center', 'recharge-tiers', 'recharge-pay', 'recharged', 'book-detail', 'book-confirm',
         'book-bought', 'book-shelf', 'serial-store', 'serial-chapter-1', 'serial-chapter-2-price',
         'serial-chapter-2', 'serial-chapter-3', 'serial-balance', 'store-again')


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


def book_and_price(lib):
    """The book this part buys with the currency and its price (hundredths)."""
    return lib.second, round(lib.catalog[lib.second][1] * 100)


def check_trees(trees, c):
    """Answers the balance the currency account showed first (hundredths);
    what the road spent before this part is not this part's."""
    _, BOOK_PRICE = book_and_price(c.lib)
    start = balance_shown(trees['bill-center'])
    c.expect('bill-center', start is not None, 'the currency account shows no balance')
    start = start or 0

    def balance(step, want):
        got = balance_shown(trees[step])
        c.expect(step, got == want, f'the account shows a balance of {got}, not {want}')

    def coins(hundredths):
        return f'{hundredths // 100}.{hundredths % 100:02d}阅豆'

    t = trees['bill-center']
    c.expect('bill-center', not has_text(t, '确定'), 'the first visit\'s guide is still up')
    t = trees['recharge-tiers']
    for _, value in TIERS.values():
        c.expect('recharge-tiers', has_text(t, coins(value)), f'no tier of {coins(value)}')
    t = trees['recharge-pay']
    c.expect('recharge-pay', len(shown(t, 'SKPaymentSheet')) == 1, 'no App Store confirm sheet')
    price = f'{TIERS[TOPUP_TIER][0]:.2f} CNY'
    c.expect('recharge-pay', has_text(t, price), f'the sheet does not show the tier\'s price {price}')
    t = trees['recharged']
    c.expect('recharged', not shown(t, 'SKPaymentSheet'), 'the confirm sheet is still up')
    balance('recharged', start + TOPUP)

    t = trees['book-detail']
    c.expect('book-detail', bool(shown(t, 'QVWebView')) and has_text(t, c.lib.second_title),
             'not the book\'s store page')
    t = trees['book-confirm']
    c.expect('book-confirm', has_text(t, '价格：' + coins(BOOK_PRICE)) and has_text(t, '余额：' + coins(start + TOPUP)),
             'the confirmation does not show the price and the balance')
    c.expect('book-confirm', has_text(t, '购买') and has_text(t, '取消'), 'no buy and cancel buttons')
    t = trees['book-bought']
    c.expect('book-bought', bool(shown(t, 'QVWebView')) and not has_text(t, '价格：'), 'the confirmation is still up')
    t = trees['book-shelf']
    cells = shown(t, 'BookShelfCollectionViewCell')
    c.expect('book-shelf', len(cells) >= 2, f'{len(cells)} books on the shelf')

    t = trees['serial-store']
    c.expect('serial-store', bool(shown(t, 'QVWebView')) and not shown(t, 'ReadingView'), 'not the store')
    t = trees['serial-chapter-1']
    c.expect('serial-chapter-1', bool(shown(t, 'ReadingView')), 'the serial is not open')
    c.expect('serial-chapter-1', not shown(t, 'ReadingFictionPage'), 'chapter 1 asks to be bought')
    t = trees['serial-chapter-2-price']
    c.expect('serial-chapter-2-price', len(shown(t, 'ReadingFictionPage')) == 1, 'no chapter purchase page')
    c.expect('serial-chapter-2-price', has_text(t, c.lib.serial_chapter_2), 'not chapter 2\'s page')
    want = f'价格：{coins(CHAPTER_PRICE)}    余额：{coins(start + TOPUP - BOOK_PRICE)}'
    c.expect('serial-chapter-2-price', has_text(t, want), f'no price line "{want}"')
    c.expect('serial-chapter-2-price', has_text(t, '自动购买下一章'), 'no automatic payment box')
    for step, chapter in (('serial-chapter-2', 1), ('serial-chapter-3', 2)):
        t = trees[step]
        c.expect(step, not shown(t, 'ReadingFictionPage'), 'a purchase page, not the chapter\'s text')
        c.expect(step, chapter_shown(t) == chapter, f'chapter index {chapter_shown(t)}, not {chapter}')
    balance('serial-balance', start + TOPUP - BOOK_PRICE - 3 * CHAPTER_PRICE)
    t = trees['store-again']
    c.expect('store-again', bool(shown(t, 'QVWebView')) and not shown(t, 'ReadingView') and
             balance_shown(t) is None, 'not back on the store tab')
    return start


# ---------------------------------------------------------------- the service

def check_service(folder, start, c):
    """The wallet (every top-up credited once, every purchase billed once),
    the book paid with the currency once, and the chapters bought: 2 and 3,
    and 4 ahead once chapter 3 is reached, each once. `start` is the balance
    this part began with, None when its trees are missing."""
    BOOK, BOOK_PRICE = book_and_price(c.lib)
    db = sqlite3.connect(os.path.join(folder, 'service.db'))
    try:
        wallets = dict(db.execute('SELECT environment, balance FROM purchase_wallets WHERE account = ?',
                                  (ACCOUNT,)).fetchall())
        if start is not None:
            want = start + TOPUP - BOOK_PRICE - 3 * CHAPTER_PRICE
            c.expect('service', wallets.get(1) == want, f'wallets {wallets}, not {want} in the sandbox one')
        topups = [r[0][5:] for r in db.execute(
            "SELECT book_id FROM purchase_receipts WHERE account = ? AND book_id LIKE 'tier:%'", (ACCOUNT,))]
        c.expect('service', topups.count(TOPUP_TIER) == 1, f'top-ups credited {topups}')
        spent = db.execute('SELECT COALESCE(SUM(amount), 0) FROM currency_bills WHERE account = ? AND environment = 1',
                           (ACCOUNT,)).fetchone()[0]
        credited = sum(TIERS[t][1] for t in topups if t in TIERS)
        c.expect('service', wallets.get(1) == credited + spent,
                 f'the sandbox wallet {wallets.get(1)} is not the top-ups {credited} less the bills {-spent}')
        orders = db.execute('SELECT iapcode, price, paid FROM purchase_orders WHERE account = ? AND book_id = ?',
                            (ACCOUNT, BOOK)).fetchall()
        c.expect('service', orders == [('', BOOK_PRICE / 100, 1)], f'orders of {BOOK}: {orders}')
        bills = db.execute('SELECT kind, item_id, amount FROM currency_bills WHERE account = ? AND item_id IN (?, ?)'
                           ' ORDER BY id', (ACCOUNT, BOOK, SERIAL)).fetchall()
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
    start = check_trees(trees, c) if not missing else None
    check_service(work['service'], start, c)


# ---------------------------------------------------------------- the program

def road(reader, service_exe, lib, work, scripts):
    service, phone, ipad, steps = store_demo.road(reader, service_exe, lib, work, scripts, [])
    service.stop()
    return {'service': os.path.join(work, 'service'), 'phone': phone, 'ipad': ipad}, steps


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, folder, out = (os.path.abspath(a) for a in sys.argv[1:5])
    lib = libraries.of(folder)
    scripts = [os.path.abspath(a) for a in sys.argv[5:]] or [os.path.join(lib.scripts, 'store-demo.script'),
                                                             os.path.join(lib.scripts, 'store-demo-currency.script')]
    if libraries.missing(lib):
        print('skipped: no ' + ', '.join(libraries.missing(lib)))
        return 77
    work = tempfile.mkdtemp(prefix='sorvel-currency-')
    c = demo_test.Checks()
    c.lib = lib
    failed = False
    steps = os.path.join(work, 'steps')
    try:
        folders, steps = road(reader, service_exe, lib, work, scripts)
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
