#!/usr/bin/env python3
"""What the multimedia resources of OFD packages hold, read with Python's
zipfile, ElementTree and struct alone: per document, each MultiMedia of its
public and document resource files (a later element of an ID replaces an
earlier one) with its type code, Format text, absolute media location, and
the width and height that the stream's PNG or JPEG header declares.

Usage: media_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / DOC index /
MM id type format-or-- location-or-- width height (0 0 when the stream is
missing or neither PNG nor JPEG)
"""
import os, posixpath, struct, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import GROUPS, Package, child, documents, full, integer, local, resource_files  # noqa: E402


def png_size(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        return None
    return struct.unpack('>II', data[16:24])


def jpeg_size(data):
    if data[:2] != b'\xff\xd8':
        return None
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            at += 1
            continue
        marker = data[at + 1]
        if marker == 0xFF:
            at += 1
            continue
        if marker in (0x01, 0xD8) or 0xD0 <= marker <= 0xD7:
            at += 2
            continue
        length = struct.unpack('>H', data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
            height, width = struct.unpack('>HH', data[at + 5:at + 9])
            return width, height
        at += 2 + length
    return None


def index_media(elem, resdir, out):
    rid = integer(elem.get('ID'))
    if rid > 0 and local(elem.tag) == 'MultiMedia':
        out[rid] = (elem, resdir)
    elif rid > 0:
        out.pop(rid, None)
    if local(elem.tag) in GROUPS:
        for c in elem:
            index_media(c, resdir, out)


def facts(path):
    p = Package(path)
    print('FILE', path)
    root = p.xml('OFD.xml')
    if root is None:
        return
    for di, (loc, d) in enumerate(documents(p, root)):
        print('DOC', di)
        if d is None:
            continue
        media = {}
        common = child(d, 'CommonData')
        # Files in document order, since a later file's element of an ID replaces an earlier one's.
        refs = [e for e in (common if common is not None else [])
                if local(e.tag) in ('PublicRes', 'DocumentRes') and (e.text or '').strip()]
        for _, r, resdir in resource_files(p, refs, posixpath.dirname(loc)):
            index_media(r, resdir, media)
        for rid in sorted(media):
            elem, resdir = media[rid]
            t = elem.get('Type') or ''
            kind = 3 if t == 'Video' else 2 if t in ('Audio', 'Sound') else 1
            mf = child(elem, 'MediaFile')
            text = (mf.text or '') if mf is not None else ''
            location = full(resdir, text) if text else ''
            data = p.read(location) if location else None
            size = (png_size(data) or jpeg_size(data)) if data else None
            width, height = size if size else (0, 0)
            print('MM', rid, kind, elem.get('Format') or '-', location or '-', width, height)


for f in sys.argv[1:]:
    facts(f)
