#!/usr/bin/env python3
"""Writes the seed corpus of the property-list reader's fuzz harness: made
plists of every kind, entity bombs, external entities and deep nesting.
Run from the repository root:
    python3 testdata/fuzz/make_plist_seeds.py testdata/fuzz/plist_read
Files the fuzzer found later (regressions) sit next to these and are kept.
"""
import os
import sys

HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
        b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
        b'"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n')


def plist(body):
    return HEAD + b'<plist version="1.0">\n' + body + b'\n</plist>\n'


SEEDS = {
    'all_kinds': plist(b'''<dict>
\t<key>bool</key><true/>
\t<key>no</key><false/>
\t<key>int</key><integer>-42</integer>
\t<key>hex</key><integer>0x7fffffffffffffff</integer>
\t<key>big</key><integer>18446744073709551615</integer>
\t<key>real</key><real>2.5e-3</real>
\t<key>inf</key><real>-infinity</real>
\t<key>date</key><date>2015-06-01T08:00:00Z</date>
\t<key>data</key><data>AAEC/w==</data>
\t<key>text</key><string>\xe4\xb9\xa6 &amp; &lt;tag&gt; &#x1F4D6;</string>
\t<key>cdata</key><string><![CDATA[<raw> & ]]></string>
\t<key>list</key><array><string/><dict/><array/></array>
</dict>'''),
    'user_defaults': plist(b'<dict><key>serverURLConfig</key><integer>2</integer>'
                           b'<key>serverCustomURL</key><string>http://127.0.0.1:8080/</string>'
                           b'<key>recent</key><array><string>b1</string><string>b2</string></array></dict>'),
    'bare_value': b'<string>no plist element</string>',
    'entity_bomb': (b'<?xml version="1.0"?>\n<!DOCTYPE plist [\n<!ENTITY a "aaaaaaaaaa">\n'
                    b'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">\n'
                    b'<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">\n'
                    b'<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">\n]>\n'
                    b'<plist><string>&d;&d;&d;&d;</string></plist>'),
    'external_entity': (b'<?xml version="1.0"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n'
                        b'<plist><string>&x;</string></plist>'),
    'parameter_entity': (b'<?xml version="1.0"?>\n<!DOCTYPE plist [<!ENTITY % p "<!ENTITY q \'x\'>"> %p;]>\n'
                         b'<plist><string>&q;</string></plist>'),
    'undefined_entity': plist(b'<string>&nbsp;</string>'),
    'deep_arrays': plist(b'<array>' * 600 + b'</array>' * 600),
    'deep_dicts': plist(b'<dict><key>k</key>' * 300 + b'<true/>' + b'</dict>' * 300),
    'bad_integer': plist(b'<integer>12abc</integer>'),
    'bad_date': plist(b'<date>2015-13-45T25:61:00Z</date>'),
    'bad_data': plist(b'<data>A===</data>'),
    'key_without_value': plist(b'<dict><key>a</key></dict>'),
    'two_roots': plist(b'<true/><false/>'),
    'binary_header': b'bplist00\xd1\x01\x02',
    'truncated': plist(b'<dict><key>a</key><string>cut')[:-20],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'testdata/fuzz/plist_read'
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name + '.plist'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
