#!/usr/bin/env python3
"""Fails when a Markdown file of the tree names a path that does not exist.

Checked: the targets of links and images, and the words of code spans and
code blocks that look like paths of this tree (a first folder that exists,
or a link-like ./ or ../ start). A path is read from the Markdown file's own
folder, then from the root. Not checked: web addresses, what the build or the
main job writes (build*/, out/), placeholders (<Module>, *, %d), paths
outside the tree (/usr/...), and ../shared/ when there is no shared folder
beside the tree.

Usage: check_readme_links.py ROOT
"""
import os
import re
import sys

SKIP_DIRS = {".git", "out", "node_modules"}
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
SPAN = re.compile(r"`([^`\n]+)`")
PATHLIKE = re.compile(r"^[\w.\-/+]+$")


def markdown_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def generated(path):
    first = path.lstrip("./").split("/", 1)[0]
    return first == "out" or first.startswith("build")


def resolve(root, folder, path):
    """The existing file or folder the path names, None when there is none,
    or "" when it is not to be checked."""
    shared = os.path.join(os.path.dirname(root), "shared")
    # ../shared/ names the shared folder beside the tree, from any README.
    bases = (root,) if path.startswith("../shared/") else (folder, root)
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, path))
        if os.path.exists(candidate):
            return candidate
        if (candidate == shared or candidate.startswith(shared + os.sep)) and not os.path.isdir(shared):
            return ""
    return None


def looks_like_tree_path(root, folder, word):
    if "/" not in word or not PATHLIKE.match(word) or word.startswith("/"):
        return False
    if word.startswith(("./", "../")):
        return True
    first = word.split("/", 1)[0]
    return any(os.path.isdir(os.path.join(base, first)) for base in (folder, root))


def words_of(text):
    """(line, word, is_link) for every link target and path-like word."""
    in_block = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_block = not in_block
            continue
        if in_block or line.startswith("    "):
            for word in line.split():
                yield number, word.strip(",;:()'\""), False
            continue
        for m in LINK.finditer(line):
            yield number, m.group(1), True
        for m in SPAN.finditer(line):
            for word in m.group(1).split():
                yield number, word.strip(",;:()"), False


def check(root):
    root = os.path.abspath(root)
    missing = []
    for md in markdown_files(root):
        folder = os.path.dirname(md)
        with open(md, encoding="utf-8") as f:
            text = f.read()
        for number, word, is_link in words_of(text):
            if is_link:
                if re.match(r"^[a-z]+:", word) or word.startswith("#"):
                    continue
                word = word.split("#", 1)[0]
            elif not looks_like_tree_path(root, folder, word):
                continue
            if not word or generated(word) or re.search(r"[<>*%{}$]", word):
                continue
            if resolve(root, folder, word) is None:
                missing.append("%s:%d: %s" % (os.path.relpath(md, root), number, word))
    return missing


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    missing = check(sys.argv[1])
    for m in missing:
        print("missing: " + m)
    if missing:
        return 1
    print("every path the Markdown files name exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
