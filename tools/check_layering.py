#!/usr/bin/env python3
"""Fails when a source includes a header of a module its module does not
declare as a dependency, or a file of another module outside its Header/.

Usage: check_layering.py SOURCE_DIR LAYERING_TABLE
The table (written by CMake) has one line per module: name|dir|dep,dep,...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
EXTS = ('.cpp', '.c', '.h', '.hpp', '.inc')


def main():
    root, table = sys.argv[1], sys.argv[2]
    modules = {}
    for line in open(table, encoding='utf-8'):
        line = line.strip()
        if not line:
            continue
        name, folder, deps = line.split('|')
        modules[folder.rstrip('/')] = (name, {d for d in deps.split(',') if d})
    by_name = {v[0]: k for k, v in modules.items()}
    folders = sorted(modules, key=len, reverse=True)

    def owner(rel):
        for f in folders:
            if rel == f or rel.startswith(f + '/'):
                return f
        return None

    problems = []
    for folder in folders:
        name, deps = modules[folder]
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for fn in files:
                if not fn.endswith(EXTS):
                    continue
                path = os.path.join(dirpath, fn)
                rel = os.path.relpath(path, root)
                if owner(rel) != folder:
                    continue  # belongs to a nested module
                text = open(path, encoding='utf-8', errors='replace').read()
                for inc in INCLUDE.findall(text):
                    target = inc if os.path.exists(os.path.join(root, inc)) else None
                    if target is None:
                        continue  # relative or generated include inside the module
                    tmod = owner(target)
                    if tmod is None or tmod == folder:
                        continue
                    tname = modules[tmod][0]
                    if tname not in deps:
                        problems.append(f'{rel}: includes {inc} of module {tname}, '
                                        f'which {name} does not depend on')
                    elif '/Header/' not in '/' + target:
                        problems.append(f'{rel}: includes {inc}, a private file of {tname}')
    # The declared graph itself must have no cycle.
    state = {}

    def visit(n, stack):
        if state.get(n) == 1:
            problems.append('dependency cycle: ' + ' -> '.join(stack + [n]))
            return
        if state.get(n) == 2 or n not in by_name:
            return
        state[n] = 1
        for d in sorted(modules[by_name[n]][1]):
            visit(d, stack + [n])
        state[n] = 2

    for n in sorted(by_name):
        visit(n, [])
    for p in problems:
        print(p)
    print(f'{len(modules)} modules checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
