"""The store road's page steps checked: the second book's free sample opened
before it is bought, the App Store's sheet cancelled from its top-up, a
review written and shown, the book marked 想读 and found on the wish list
(on the phone and on the iPad), then what the service and the phone kept.

check(trees, work, c) as the other parts' modules (store_demo_test.py)."""
import glob
import os
import plistlib
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from store_checks_library import has_text, shown  # noqa: E402

# What the road types in the review composer.
REVIEW_TITLE = 'A harbour in five tides'
REVIEW_TEXT = 'Short tales, salt and rope in every line; the fog bell stays with you.'
PAGE_STEPS = ('sample', 'sample-tiers', 'sheet-closed', 'review-composer', 'review-shown', 'wished', 'wish-list',
              'ipad-wish-list', 'ipad-review')


def web_page_shown(tree):
    return any(v.cls == 'QVWebView' for v in shown(tree))


def check(trees, work, c):
    # The corpus's road has no sample and none of these steps.
    if not c.lib.samples:
        return
    missing = [s for s in PAGE_STEPS if s not in trees]
    c.expect('pages', not missing, f'no tree for {missing}')
    if missing:
        return
    # The sample: the reading screen over the whole window.
    t = trees['sample']
    views = t.find('ReadingView')
    c.expect('sample', len(views) == 1 and views[0].frame == (0.0, 0.0, 414.0, 736.0), 'no full-screen reading view')

    t = trees['sample-tiers']
    tiers = [v.text for v in shown(t) if v.cls == 'UILabel' and v.text and v.text.endswith('阅豆') and v.frame[3] == 44]
    c.expect('sample-tiers', tiers == ['6.00阅豆', '30.00阅豆', '98.00阅豆'], f'tiers {tiers}')

    # The sheet cancelled: nothing over the page, no failure said.
    t = trees['sheet-closed']
    c.expect('sheet-closed', not t.find('SKPaymentSheet'), 'the confirm sheet stayed')
    c.expect('sheet-closed', not has_text(t, '阅豆'), 'the tier panel stayed')
    c.expect('sheet-closed', not has_text(t, '没有成功'), 'a cancel said the top-up failed')
    c.expect('sheet-closed', web_page_shown(t), 'not the book\'s page')

    t = trees['review-composer']
    c.expect('review-composer', bool(t.find('QVScorecard')), 'no rating row')
    c.expect('review-composer', has_text(t, REVIEW_TEXT), 'the review text is not in the composer')
    t = trees['review-shown']
    c.expect('review-shown', not t.find('UIPlaceHolderTextView'), 'the composer stayed')
    c.expect('review-shown', web_page_shown(t), 'not the book\'s page')
    c.expect('wished', has_text(trees['wished'], '已加入想读'), 'no "已加入想读"')
    for step in ('wish-list', 'ipad-wish-list', 'ipad-review'):
        c.expect(step, web_page_shown(trees[step]), 'no store page')

    db = sqlite3.connect(os.path.join(work['service'], 'service.db'), timeout=30)
    try:
        reviews = db.execute('SELECT book_id, score, title, content FROM store_reviews').fetchall()
        c.expect('review-shown', reviews == [(c.lib.second, 4, REVIEW_TITLE, REVIEW_TEXT)], f'reviews {reviews}')
        # Two top-ups paid on the road (6.00, then 30.00): the cancelled sheet none.
        tiers = db.execute("SELECT book_id FROM purchase_receipts WHERE book_id LIKE 'tier:%'").fetchall()
        c.expect('sheet-closed', len(tiers) == 2, f'top-ups {tiers}')
    finally:
        db.close()
    # The app's copy of the wish list holds the marked book.
    lists = glob.glob(os.path.join(work['phone'], '**', 'Favourite.plist'), recursive=True)
    ids = []
    for path in lists:
        with open(path, 'rb') as f:
            ids += [r.get('book_id') for r in plistlib.load(f) if isinstance(r, dict)]
    c.expect('wish-list', c.lib.second in ids, f'the phone\'s wish list holds {ids}')

