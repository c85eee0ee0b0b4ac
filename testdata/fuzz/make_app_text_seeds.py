#!/usr/bin/env python3
"""Writes the seed corpus of the app_text harness, which reads every input
as UTF-8 text and as UTF-16LE units through Base64 decoding, template
expansion, URL queries, typed URLs, colour texts and XML-safe text.

Usage: make_app_text_seeds.py OUT_DIR
"""
import os
import sys

SEEDS = {
    'base64_lines': b'aGVs\r\nbG8gd29y\r\nbGQ=\r\n',
    'base64_junk': b' a G\tV*s-b~G8 ==more',
    'templates': b'a{{WEB_DEVICE_TYPE()}}b{{WEB_1MINUTE_AGO}}{{x}}y}}{{web_is_vkaccount()}}',
    'templates_unclosed': b'{{{{{{a}}}}{{',
    'query': b'a=1&b=&c&d=x%20y&e=1=2&f=%E4%B8%AD+&g=%zz&&=',
    'smart_urls': b'  HTTPS://Example.com/a?b  ',
    'scheme_other': b'javascript://%0aalert(1)',
    'colours': b'rgb(0,128,255)',
    'colours_short': b'rgb(',
    'colours_plain': b'255 0 -7',
    'xml_text': 'note \x01 \ufffe \U0001F600 <&>"\' \u00e9\u4e2d\r\n'.encode('utf-8'),
    # UTF-16LE with a lone high surrogate and a pair.
    'utf16_surrogates': b'a\x00\x3d\xd8b\x00\x3d\xd8\x00\xde{\x00{\x00',
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
