#!/usr/bin/env python3
"""Writes the seed corpora of the push-parser, Palm database and digest fuzz
harnesses from small hand-made documents. Run from the repository root:
    python3 tools/fuzz/make_seed_corpora.py testdata/fuzz
Files the fuzzer found later (regressions) sit next to these and are kept.
"""
import os
import struct
import sys


def plan(sizes=(), gaps=False, separate_end=False, extra=0):
    """The chunk plan prefix the push harnesses read (see SaxFuzzInput.h)."""
    flags = len(sizes) | (8 if gaps else 0) | (16 if separate_end else 0) | extra
    return bytes([flags]) + bytes(s - 1 for s in sizes)


CONTAINER = b'''<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
'''

OPF = b'''<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" unique-identifier="uid" version="3.0">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:title>A &amp; B</dc:title><dc:identifier id="uid">urn:uuid:0</dc:identifier>
<meta property="dcterms:modified">2020-01-01T00:00:00Z</meta>
</metadata>
<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml" properties="nav"/></manifest>
<spine toc="ncx"><itemref idref="c1" linear="yes"/></spine>
</package>
'''

NCX = b'''<?xml version="1.0"?>
<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">
<navMap><navPoint id="n1" playOrder="1"><navLabel><text>\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0</text></navLabel>
<content src="c1.xhtml#p1"/><navPoint id="n2" playOrder="2"><navLabel><text>1.1</text></navLabel>
<content src="c1.xhtml#p2"/></navPoint></navPoint></navMap>
</ncx>
'''

XHTML = b'''<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="zh">
<head><title>c1</title><link rel="stylesheet" type="text/css" href="s.css"/>
<style type="text/css"><![CDATA[ p { text-indent: 2em } ]]></style></head>
<body><h1 id="p1">\xe4\xb8\xad\xe6\x96\x87</h1><!-- note -->
<p id="p2" class="a b">One&#160;two &#x4E2D; <a epub:type="noteref" href="#n">1</a><br/></p>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="5"/></svg>
<?page 7?></body></html>
'''

INTERNAL_SUBSET = b'''<?xml version="1.0"?>
<!DOCTYPE d [<!ENTITY e "x&#38;y"><!ENTITY f "&e;&e;"><!ATTLIST d a CDATA "v">]>
<d>&f;<e a='1' b="&lt;"/></d>
'''

MALFORMED_XML = [
    b'<a><b></a></b>',
    b'<?xml version="1.0" encoding="ISO-8859-1"?><a>\xe9</a>',
    b'<a b="1" b="2"/>',
    b'<a>\xff\xfe</a>',
    b'\xef\xbb\xbf<a xmlns:p="u"><p:b/><q:c/></a>',
    b'<' * 40 + b'a>',
]

HTML = b'''<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN">
<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>t</title><style>p{color:red}</style>
<script type="text/javascript">if (a < b && c > d) { x = "</p>"; }</script></head>
<body bgcolor=white><p align=center>one<p>two<br>three &nbsp;&copy;&amp &#20013;
<table border=1><tr><td>a<td>b</tr></table><img src="i.png" alt=x>
<ul><li>1<li>2</ul><!-- c --> <b><i>x</b></i></body></html>
'''

HTML_LATIN1 = b'<html><body><p>caf\xe9 na\xefve</p><p title=\xe0>x</body></html>'

MALFORMED_HTML = [
    b'<p <b>x</b',
    b'<style>a{}</sty' + b'le><p>after</p>',
    b'<script><!-- </script> --></script><p>z',
    b'<div><div><div><span>' * 8,
    b'<a href="x>y</a><p>q</p>',
    b'text only & <no tags',
    b'<textarea><p></textarea><title><b></title>',
]

# End tags that leave no element open (before the first element, or
# "</html>" with more after it): the rest of the chapter must still come
# through.
STRAY_END_TAGS = [
    ('stray_end_tag_first', b'</div>\n<p>One</p><p>Two</p>'),
    ('stray_end_tags_after_comment', b'<!-- c --></span></b>x'),
    ('content_after_html_end', b'<html><body><p>a</p></body></HTML >\n<p>b</p>\n'),
]


def pdb(lists, body=b'', name=b'sample', kind=b'TEXtREAd'):
    """A Palm database with record lists of (offset, attributes) pairs."""
    out = name.ljust(32, b'\0')
    out += struct.pack('>HHIIIIII', 0, 1, 0, 0, 0, 0, 0, 0)
    out += kind + struct.pack('>I', 0)
    for i, records in enumerate(lists):
        out += struct.pack('>IH', 1 if i + 1 < len(lists) else 0, len(records))
        for r, (offset, attributes) in enumerate(records):
            out += struct.pack('>IB', offset, attributes) + r.to_bytes(3, 'big')
    return out + body


def pdb_seeds():
    texts = [b'record zero\n', b'record one, a little longer\n', b'\0\1\2\3' * 8]
    start = 72 + 6 + 8 * len(texts)
    offsets, at = [], start
    for t in texts:
        offsets.append(at)
        at += len(t)
    body = b''.join(texts)
    yield 'three_records', pdb([[(o, 0x40) for o in offsets]], body)
    # Two chained lists: the second header follows the first list's records.
    start2 = 72 + 6 + 8 * 2 + 6 + 8
    yield 'chained_lists', pdb([[(start2, 0), (start2 + 12, 0)], [(start2 + 40, 0)]], body)
    yield 'decreasing_offsets', pdb([[(120, 0), (100, 0), (110, 0)]], body)
    yield 'past_the_end', pdb([[(90, 0), (0x7FFFFFF0, 0)]], body)
    yield 'zero_records_then_list', pdb([[], [(100, 0)]], body)
    # The list claims 65535 records; the file holds one.
    head = pdb([[(86, 0)]])
    yield 'count_beyond_file', head[:76] + b'\xff\xff' + head[78:]
    yield 'single_empty_record', pdb([[(86, 0)]])


def digest_seeds():
    # Selector 3 picks the digests; then the type, the piece step, the data.
    text = b'The quick brown fox jumps over the lazy dog'
    for t in range(6):
        yield 'hash_type%d' % (23 + t), bytes([3, t, 7 * t + 1]) + text * (t + 1)
    yield 'hash_block_edge', bytes([3, 3, 0]) + b'a' * 55
    yield 'hash_long_block_edge', bytes([3, 5, 9]) + b'b' * 111
    yield 'hash_empty', bytes([3, 0])


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'testdata/fuzz'
    xml_docs = [('container', CONTAINER), ('opf', OPF), ('ncx', NCX), ('xhtml', XHTML),
                ('internal_subset', INTERNAL_SUBSET)]
    xml_docs += [('malformed%d' % i, d) for i, d in enumerate(MALFORMED_XML)]
    plans = [plan(), plan((1,)), plan((7, 64), gaps=True), plan((3, 250, 17), separate_end=True),
             plan((2,), extra=32), plan((5,), extra=64)]
    for i, (name, doc) in enumerate(xml_docs):
        write(os.path.join(root, 'xml_push'), name, plans[i % len(plans)] + doc)
    html_docs = [('page', HTML), ('latin1', HTML_LATIN1)]
    html_docs += [('malformed%d' % i, d) for i, d in enumerate(MALFORMED_HTML)]
    html_docs += STRAY_END_TAGS
    html_plans = [plan(), plan((1,), extra=128), plan((13, 2), gaps=True),
                  plan((40, 3, 8), separate_end=True), plan((6,), extra=64)]
    for i, (name, doc) in enumerate(html_docs):
        p = plan((4,), extra=32) if name == 'latin1' else html_plans[i % len(html_plans)]
        write(os.path.join(root, 'html_push'), name, p + doc)
    for name, data in pdb_seeds():
        write(os.path.join(root, 'pdb_archive'), name, data)
    for name, data in digest_seeds():
        write(os.path.join(root, 'crypto'), name, data)


if __name__ == '__main__':
    main()
