#!/usr/bin/env python3
"""Plays the store road: sorvel-service on 127.0.0.1 with a fresh data folder,
the corpus books in its catalog (moby-dick at a price) and its serials, the
account made, then a phone at the iPhone 6 Plus profile playing the phone's
scripts and an iPad on the same account playing the iPad's. Every step's
picture and view tree land in OUT_DIR as app2-NN-STEP.png and .txt.

usage: store_demo.py SORVEL_READER SORVEL_SERVICE CORPUS OUT_DIR [SCRIPT...]

Without SCRIPT it plays store-demo.script on the phone, then
store-demo-ipad.script on the iPad. SCRIPT arguments are played in turn on the
phone, each as a launch of its own (a restart between them); one named
ipad:FILE goes to the iPad.
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EMAIL, PASSWORD = demo.EMAIL, demo.PASSWORD
# Books the catalog sells: id -> (corpus file, price in cents).
CATALOG = {
    'moby-dick': ('epub/moby-dick.epub', 600),
    'childrens-literature': ('epub/childrens-literature.epub', 300),
}
# The side-loaded book the phone uploads to its cloud space.
SIDE_LOADED = 'epub/wasteland-otf-obf.epub'


class StoreService(demo.Service):
    """sorvel-service with the store's catalog and the corpus serials."""

    def __init__(self, exe, folder, corpus, extra=()):
        os.makedirs(folder, exist_ok=True)
        catalog = os.path.join(folder, 'catalog.json')
        with open(catalog, 'w') as f:
            json.dump([{'id': k, 'file': os.path.join(corpus, v[0]), 'price': v[1]}
                       for k, v in CATALOG.items()], f)
        self._args = ['--catalog-file', catalog, '--corpus', corpus, *extra]
        super().__init__(exe, folder)

    def command(self, exe, folder):
        return [exe, '--port', '0', '--data', folder, *self._args]


def play_all(reader, device, scripts, profile, steps):
    """Plays `scripts` in turn on `device`, each as its own launch; raises on
    the first failure."""
    for script in scripts:
        run = demo.play(reader, device, script, profile, steps)
        if run.returncode != 0:
            raise RuntimeError(f'{os.path.basename(script)} at {profile} failed ({run.returncode}):\n'
                               f'{run.stderr[-3000:]}')


def road(reader, service_exe, corpus, work, phone_scripts, ipad_scripts):
    """Plays the road in `work`; answers (service, phone, ipad, steps). The
    caller stops the service."""
    service = StoreService(service_exe, os.path.join(work, 'service'), corpus)
    service.register(EMAIL, PASSWORD)
    phone = demo.make_device(os.path.join(work, 'phone'), [os.path.join(corpus, SIDE_LOADED)], service.url)
    ipad = demo.make_device(os.path.join(work, 'ipad'), [], service.url)
    steps = os.path.join(work, 'steps')
    try:
        play_all(reader, phone, phone_scripts, 'iphone6plus', steps)
        play_all(reader, ipad, ipad_scripts, 'ipad', steps)
    except Exception:
        service.stop()
        raise
    return service, phone, ipad, steps


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, corpus, out = (os.path.abspath(a) for a in sys.argv[1:5])
    args = sys.argv[5:]
    if args:
        phone_scripts = [os.path.abspath(a) for a in args if not a.startswith('ipad:')]
        ipad_scripts = [os.path.abspath(a[5:]) for a in args if a.startswith('ipad:')]
    else:
        phone_scripts = [os.path.join(HERE, 'store-demo.script')]
        ipad_scripts = [os.path.join(HERE, 'store-demo-ipad.script')]
    work = tempfile.mkdtemp(prefix='sorvel-store-demo-')
    failed = False
    service = None
    try:
        service, _, _, steps = road(reader, service_exe, corpus, work, phone_scripts, ipad_scripts)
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
