#!/usr/bin/env python3
"""The texts of the TextCode elements in the page and template content parts
of OFD packages, read with Python's zipfile and ElementTree alone, so that
the texts a part holds after it was written back can be compared with those
it held before.

Every TextCode of a TextObject, those inside blocks and in clip areas'
Text included, in document order, as readers take them: carriage returns,
line feeds and tabs trimmed at both ends, escapes "\\0x" and up to four
hexadecimal digits replaced by their character, U+0000 dropped; a TextCode
left empty is none.

Usage: text_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / PART location / TEXT the text's UTF-8
bytes in hexadecimal. A
part that is missing or does not parse gives PART location followed by BAD.
"""
import os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, content_parts, local  # noqa: E402

ESCAPE = re.compile(r'\\0x([0-9A-Fa-f]{1,4})')


def reader_text(text):
    text = (text or '').strip('\r\n\t')
    while True:
        replaced = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)
        if replaced == text:
            break
        text = replaced
    return text.replace('\0', '')


def part_facts(pkg, loc, out):
    out.append('PART\t' + loc)
    root = pkg.xml(loc)
    if root is None:
        out.append('BAD')
        return
    for text_object in root.iter():
        if local(text_object.tag) not in ('TextObject', 'Text'):
            continue
        for code in text_object:
            if local(code.tag) != 'TextCode':
                continue
            text = reader_text(code.text)
            if text:
                out.append('TEXT\t' + text.encode('utf-8', 'surrogatepass').hex())


def facts(path):
    out = ['FILE\t' + path]
    pkg = Package(path)
    for loc in content_parts(pkg):
        part_facts(pkg, loc, out)
    return out


if __name__ == '__main__':
    for f in sys.argv[1:]:
        print('\n'.join(facts(f)))
