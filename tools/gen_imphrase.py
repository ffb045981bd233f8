#!/usr/bin/env python3
"""Regenerates data/imphrase.txt, the phrase table of the second input code.

The second code reads a name phrase by phrase: 长沙 gives CS where the per-character code
(data/imcode.bin, one fixed reading per character) gives ZS. Sources:
  - the phrase list of go-pinyin 0.16.0 (phrase_dict.go and phrase_dict_addition.go, MIT licence,
    Copyright (c) 2016 mozillazg; the list itself comes from the MIT-licensed Node.js package
    "pinyin" by hotoo), read from the folder given as the first argument;
  - tools/imphrase_extra.txt: place names, trade words and surname readings of our own.

Only what changes a code is kept: a phrase whose initials differ from the per-character code,
and a surname whose reading differs. Phrases that begin with a surname are kept as well, even
when they read as the characters do, so that 单价 stays a word and is not read as a surname.

Output, UTF-8, one entry a line: phrase, tab, upper-case initials; a surname line starts with @.

Usage: tools/gen_imphrase.py GO_PINYIN_FOLDER [output file]
  GO_PINYIN_FOLDER: go-pinyin's source at tag v0.16.0 (later versions dropped the phrases).
"""
import os
import re
import struct
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
IMCODE = os.path.join(HERE, '..', 'data', 'imcode.bin')
EXTRA = os.path.join(HERE, 'imphrase_extra.txt')
OUT = os.path.join(HERE, '..', 'data', 'imphrase.txt')


HEADER = """\
# Phrase table of the second input code, written by tools/gen_imphrase.py; do not edit.
# Phrase, tab, initials; a line starting with @ is a surname.
# Most phrases come from go-pinyin 0.16.0, which took them from the Node.js package "pinyin"
# by hotoo, both under the MIT licence:
#
# Copyright (c) 2016 mozillazg
#
# Permission is hereby granted, free of charge, to any person obtaining a copy
# of this software and associated documentation files (the "Software"), to deal
# in the Software without restriction, including without limitation the rights
# to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
# copies of the Software, and to permit persons to whom the Software is
# furnished to do so, subject to the following conditions:
#
# The above copyright notice and this permission notice shall be included in all
# copies or substantial portions of the Software.
#
# THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
# IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
# FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
# AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
# LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
# OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
# SOFTWARE.
"""


def load_char_codes():
    data = open(IMCODE, 'rb').read()
    count = struct.unpack('<H', data[4:6])[0]
    syllables = [None] + [data[6 + 8 * i:14 + 8 * i].rstrip(b'\0').decode() for i in range(count)]
    codes = struct.unpack('<24066H', data[6 + 8 * count:])

    def initial(ch):
        try:
            b = ch.encode('gbk')
        except UnicodeEncodeError:
            return None
        if len(b) != 2 or not 0x81 <= b[0] <= 0xFE or not 0x40 <= b[1] <= 0xFE:
            return None
        number = codes[(b[0] - 0x81) * 191 + b[1] - 0x40]
        return syllables[number][0].upper() if number else '?'
    return initial


def initials(syllables):
    out = ''
    for s in syllables:
        s = ''.join(c for c in unicodedata.normalize('NFD', s) if not unicodedata.combining(c))
        if not re.fullmatch('[a-zA-Z]+', s):
            return None
        out += s[0].upper()
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else OUT
    char_initial = load_char_codes()

    def char_code(word):
        codes = [char_initial(c) for c in word]
        return None if None in codes else ''.join(codes)

    phrases = {}
    for name in ('phrase_dict.go', 'phrase_dict_addition.go'):
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            for m in re.finditer(r'"([^"\s]+)":\s*"([^"]*)"', f.read()):
                phrases[m.group(1)] = m.group(2).split()
    surnames = {}
    with open(EXTRA, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            word, reading = line.split('\t')
            (surnames if word.startswith('@') else phrases)[word.lstrip('@')] = reading.split()

    table = {}
    for word, reading in phrases.items():
        code = initials(reading)
        if len(word) < 2 or code is None or len(code) != len(word) or char_code(word) is None:
            continue
        if code != char_code(word) or any(word.startswith(s) for s in surnames):
            table[word] = code
    kept_surnames = {}
    for word, reading in surnames.items():
        code = initials(reading)
        if code and len(code) == len(word) and char_code(word) not in (None, code):
            kept_surnames[word] = code

    with open(out, 'w', encoding='utf-8', newline='\n') as f:
        f.write(HEADER)
        for word in sorted(table):
            f.write('%s\t%s\n' % (word, table[word]))
        for word in sorted(kept_surnames):
            f.write('@%s\t%s\n' % (word, kept_surnames[word]))
    print('%s: %d phrases, %d surnames (of %d phrases read)'
          % (out, len(table), len(kept_surnames), len(phrases)))


if __name__ == '__main__':
    main()
