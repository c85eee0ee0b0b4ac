#!/usr/bin/env python3
"""Plays the store road: sorvel-service on 127.0.0.1 with a fresh data folder,
the library's books in its catalog (two at a price) and its serial, the
account made, then a phone at the iPhone 6 Plus profile playing the phone's
scripts and an iPad on the same account playing the iPad's. Every step's
picture and view tree land in OUT_DIR as app2-NN-STEP.png and .txt.

usage: store_demo.py SORVEL_READER SORVEL_SERVICE LIBRARY OUT_DIR [SCRIPT...]

LIBRARY is a book folder: the sample library (sample_library.py writes it)
or the shared corpus (libraries.py tells them apart). Without SCRIPT it plays
the library's road scripts there are (store-demo.script,
store-demo-currency.script, store-demo-library.script) on the phone, then
store-demo-ipad.script on the iPad. SCRIPT arguments are played in turn on the
phone, each as a launch of its own (a restart between them); one named
ipad:FILE goes to the iPad.
"""
import base64
import json
import os
import plistlib
import secrets
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import libraries  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The road's account: a passport user (a name without "@"), which the cloud
# shelf, the cloud space and the own feed serve; the service seeds it.
USER, PASSWORD = 'reader', demo.PASSWORD
# Books the corpus's catalog sells: id -> (corpus file, price in currency
# units); a library names its own (libraries.py).
CATALOG = libraries.corpus('').catalog
# The reading currency's top-up tiers: App Store product -> (price in units,
# hundredths credited). A book the balance does not cover is paid by one.
TIERS = {
    'com.sorvel.velcoin.1': (6, 600),
    'com.sorvel.velcoin.2': (30, 3000),
    'com.sorvel.velcoin.3': (98, 9800),
}
# The corpus's side-loaded book the phone uploads to its cloud space.
SIDE_LOADED = libraries.corpus('').side_loaded


class Keys:
    """The road's keys and salts, made for each run: the service's payment
    key (RSA, the app seals with its public half), the App Store stand-in's
    receipt key (Ed25519, the service checks with its public half) and the
    payment and report salts both sides share."""

    def __init__(self):
        from cryptography.hazmat.primitives import serialization
        from cryptography.hazmat.primitives.asymmetric import ed25519, rsa
        pem = serialization.Encoding.PEM
        rsa_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.payment_private = rsa_key.private_bytes(pem, serialization.PrivateFormat.PKCS8,
                                                     serialization.NoEncryption()).decode()
        self.payment_public_der = base64.b64encode(rsa_key.public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)).decode()
        receipt_key = ed25519.Ed25519PrivateKey.generate()
        self.receipt_private = receipt_key.private_bytes(pem, serialization.PrivateFormat.PKCS8,
                                                         serialization.NoEncryption()).decode()
        self.receipt_public = receipt_key.public_key().public_bytes(
            pem, serialization.PublicFormat.SubjectPublicKeyInfo).decode()
        self.payment_salt = secrets.token_hex(16)
        self.report_salt = secrets.token_hex(16)


def write_private(path, value):
    """Writes a JSON file only its owner reads (it holds keys)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, 'w') as f:
        json.dump(value, f)
    return path


def app_store_config(keys, folder):
    """The App Store stand-in's file for sorvel-reader ($SORVEL_APP_STORE):
    the tiers' products and the receipt key."""
    os.makedirs(folder, exist_ok=True)
    return write_private(os.path.join(folder, 'app-store.json'), {
        'environment': 'Sandbox',
        'signing_key': keys.receipt_private,
        'products': [{'identifier': k, 'price': v[0], 'currency': 'CNY', 'locale': 'zh_CN',
                      'title': f'{v[1] // 100}.00 阅豆', 'consumable': True} for k, v in TIERS.items()],
    })


class StoreService(demo.Service):
    """sorvel-service with the store's catalog, the book folder's serials,
    the currency's tiers and the road's payment keys."""

    def __init__(self, exe, folder, corpus, keys, extra=(), catalog_books=None):
        self.exe, self.folder, self.corpus, self.keys = exe, folder, corpus, keys
        self.catalog_books = catalog_books or CATALOG
        os.makedirs(folder, exist_ok=True)
        catalog = os.path.join(folder, 'catalog.json')
        with open(catalog, 'w') as f:
            json.dump([{'id': k, 'file': os.path.join(corpus, v[0]), 'price': v[1]}
                       for k, v in self.catalog_books.items()], f)
        settings = write_private(os.path.join(folder, 'settings.json'), {
            'payment.private_key': keys.payment_private,
            'payment.salt': keys.payment_salt,
            'payment.receipt_key': keys.receipt_public,
            'payment.tiers': {k: {'price': v[1], 'value': v[1]} for k, v in TIERS.items()},
        })
        users = os.path.join(folder, 'passport-users.txt')
        fd = os.open(users, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, 'w') as f:
            f.write(f'{USER}\t{PASSWORD}\n')
        self._args = ['--catalog-file', catalog, '--corpus', corpus, '--settings-file', settings,
                      '--passport-users', users, *extra]
        super().__init__(exe, folder)

    def command(self, exe, folder):
        return [exe, '--port', '0', '--data', folder, *self._args]


def make_store_device(folder, books, service_url, keys):
    """A device pointed at the service whose app holds the payment key and
    salts (its settings, beside the custom server)."""
    demo.make_device(folder, books, service_url)
    prefs = os.path.join(folder, 'Home', 'Library', 'Preferences', 'com.sorvel.reader.plist')
    with open(prefs, 'rb') as f:
        values = plistlib.load(f)
    values.update({'SorvelPaymentKey': keys.payment_public_der, 'SorvelPaymentSalt': keys.payment_salt,
                   'SorvelDownloadReportSalt': keys.report_salt})
    with open(prefs, 'wb') as f:
        plistlib.dump(values, f)
    return folder


# The road's scripts in the order they are played, each a launch of its own;
# a part not written yet is left out.
PHONE_SCRIPTS = ('store-demo.script', 'store-demo-currency.script', 'store-demo-library.script')
IPAD_SCRIPTS = ('store-demo-ipad.script',)


def default_scripts(folder=HERE):
    """(phone scripts, iPad scripts) of the road that are there in `folder`."""
    def there(names):
        return [os.path.join(folder, n) for n in names if os.path.isfile(os.path.join(folder, n))]
    return there(PHONE_SCRIPTS), there(IPAD_SCRIPTS)


def play(reader, device, script, profile, steps, store):
    """demo.play with the App Store stand-in's file of the run."""
    saved = os.environ.get('SORVEL_APP_STORE')
    os.environ['SORVEL_APP_STORE'] = store
    try:
        return demo.play(reader, device, script, profile, steps)
    finally:
        if saved is None:
            del os.environ['SORVEL_APP_STORE']
        else:
            os.environ['SORVEL_APP_STORE'] = saved


def play_all(reader, device, scripts, profile, steps, store):
    """Plays `scripts` in turn on `device`, each as its own launch; raises on
    the first failure."""
    for script in scripts:
        run = play(reader, device, script, profile, steps, store)
        if run.returncode != 0:
            raise RuntimeError(f'{os.path.basename(script)} at {profile} failed ({run.returncode}):\n'
                               f'{run.stderr[-3000:]}')


def road(reader, service_exe, lib, work, phone_scripts, ipad_scripts):
    """Plays the road on the library `lib` in `work`; answers (service,
    phone, ipad, steps). The caller stops the service."""
    keys = Keys()
    service = StoreService(service_exe, os.path.join(work, 'service'), lib.folder, keys, catalog_books=lib.catalog)
    store = app_store_config(keys, os.path.join(work, 'app-store'))
    phone = make_store_device(os.path.join(work, 'phone'), [lib.path(lib.side_loaded)], service.url, keys)
    ipad = make_store_device(os.path.join(work, 'ipad'), [], service.url, keys)
    steps = os.path.join(work, 'steps')
    try:
        play_all(reader, phone, phone_scripts, 'iphone6plus', steps, store)
        play_all(reader, ipad, ipad_scripts, 'ipad', steps, store)
    except Exception:
        service.stop()
        raise
    return service, phone, ipad, steps


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, folder, out = (os.path.abspath(a) for a in sys.argv[1:5])
    lib = libraries.of(folder)
    args = sys.argv[5:]
    if args:
        phone_scripts = [os.path.abspath(a) for a in args if not a.startswith('ipad:')]
        ipad_scripts = [os.path.abspath(a[5:]) for a in args if a.startswith('ipad:')]
    else:
        phone_scripts, ipad_scripts = default_scripts(lib.scripts)
    work = tempfile.mkdtemp(prefix='sorvel-store-demo-')
    failed = False
    service = None
    try:
        service, _, _, steps = road(reader, service_exe, lib, work, phone_scripts, ipad_scripts)
    except (RuntimeError, OSError) as e:
        print(e)
        failed = True
        steps = os.path.join(work, 'steps')
    finally:
        if service:
            service.stop()
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(steps)) if os.path.isdir(steps) else []:
        if name.startswith('app2-'):
            shutil.copy(os.path.join(steps, name), out)
    print(f'== the store road: {len([n for n in os.listdir(out) if n.startswith("app2-") and n.endswith(".png")])}'
          f' steps in {out}')
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
