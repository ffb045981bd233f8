#!/usr/bin/env python3
"""Regenerates data/imcode.bin, the pinyin table of the input codes.

Source: the reading list of go-pinyin (MIT licence, Debian package
golang-github-mozillazg-go-pinyin-dev). Every GBK double-byte code gets the
first reading of its character, without tone marks, with a few fixed choices.

File layout, all integers little-endian:
  b"IMC1", uint16 syllable count N,
  N syllables of 8 bytes each (lower-case ASCII, zero-padded),
  24,066 uint16 syllable numbers (0 = none, else 1..N) at index
  (lead - 0x81) * 191 + (trail - 0x40).

Usage: tools/gen_imcode.py [pinyin_dict.go] [output file]
"""
import os
import re
import struct
import sys
import unicodedata

DICT = '/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go'
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'imcode.bin')

# Characters with several readings, and the three GB2312 ideographs left without one.
FIXED = {
    '啊': 'a', '阿': 'a', '中': 'zhong', '重': 'zhong', '国': 'guo',
    '长': 'zhang', '张': 'zhang', '行': 'hang', '乐': 'le', '侥': 'yao',
    '疟': 'nue', '吕': 'lv', '绿': 'lv', '女': 'nv', '银': 'yin',
    '单': 'dan', '据': 'ju',
    '佛': None, '给': None, '髟': None,
}
SYMBOL_LEADS = range(0xA1, 0xAA)


def plain(reading):
    """Tone marks off; ü is v, except in üe, written ue (lue, nue)."""
    s = reading.replace('ü', '\0')
    s = ''.join(c for c in unicodedata.normalize('NFD', s)
                if not unicodedata.combining(c))
    s = s.replace('\0e', 'ue').replace('\0', 'v')
    if not re.fullmatch('[a-z]{1,6}', s):
        raise ValueError('odd reading %r' % reading)
    return s


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else DICT
    out = sys.argv[2] if len(sys.argv) > 2 else OUT
    readings = {}
    with open(src, encoding='utf-8') as f:
        for m in re.finditer(r'0x([0-9A-F]+): "([^"]*)"', f.read()):
            readings[int(m.group(1), 16)] = m.group(2).split(',')[0]

    syllable_of = []  # per table entry: syllable text or None
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            syl = None
            if lead not in SYMBOL_LEADS:
                try:
                    ch = bytes([lead, trail]).decode('gbk')
                except UnicodeDecodeError:
                    ch = ''
                if len(ch) == 1:
                    if ch in FIXED:
                        syl = FIXED[ch]
                    elif ord(ch) in readings:
                        syl = plain(readings[ord(ch)])
            syllable_of.append(syl)

    syllables = sorted({s for s in syllable_of if s})
    number = {s: i + 1 for i, s in enumerate(syllables)}
    data = bytearray(b'IMC1' + struct.pack('<H', len(syllables)))
    for s in syllables:
        data += s.encode('ascii').ljust(8, b'\0')
    data += struct.pack('<%dH' % len(syllable_of),
                        *(number[s] if s else 0 for s in syllable_of))
    with open(out, 'wb') as f:
        f.write(data)

    nonzero = sum(1 for s in syllable_of if s)
    gb2312_without = [bytes([lead, trail]).decode('gbk')
                      for lead in range(0xB0, 0xF8) for trail in range(0xA1, 0xFF)
                      if not (lead == 0xD7 and trail >= 0xFA)
                      and not syllable_of[(lead - 0x81) * 191 + trail - 0x40]]
    print('%s: %d syllables, %d of %d entries non-zero, GB2312 ideographs without a reading: %s'
          % (out, len(syllables), nonzero, len(syllable_of), ''.join(gb2312_without)))


if __name__ == '__main__':
    main()
