#!/usr/bin/python3
"""Writes a FoxPro table with memo file through python3-dbf, an independent
writer of the formats.  The fields are given like "xbtool create" takes
them (NAME:TYPE:WIDTH[:DEC]); the records come from standard input like
"xbtool import" takes them: one per line, values in field order separated
by tabs, with the escapes \\t, \\n, \\r and \\\\.  C values are stored as
given, N and F as numbers, D as CCYYMMDD (empty: no date), L as T or F,
M as memo text.

usage: oracle_write.py TABLE.dbf MEMO_BLOCK_SIZE FIELD:TYPE:WIDTH[:DEC]...
"""
import datetime
import sys

import dbf

ESCAPES = {'t': '\t', 'n': '\n', 'r': '\r', '\\': '\\'}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text) and text[i + 1] in ESCAPES:
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


def field_spec(arg):
    parts = arg.split(':')
    name, ftype = parts[0], parts[1].upper()
    if ftype in 'NF':
        return name, ftype, f'{name} {ftype}({parts[2]},{parts[3] if len(parts) > 3 else 0})'
    if ftype == 'C':
        return name, ftype, f'{name} C({parts[2]})'
    return name, ftype, f'{name} {ftype}'


def convert(text, ftype):
    if ftype in 'NF':
        return float(text) if text else None
    if ftype == 'D':
        return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8])) if text else None
    if ftype == 'L':
        return text[:1].upper() in ('T', 'Y') if text else None
    return text


def main():
    path, block_size, specs = sys.argv[1], int(sys.argv[2]), [field_spec(a) for a in sys.argv[3:]]
    table = dbf.Table(path, '; '.join(s[2] for s in specs), dbf_type='fp',
                      memo_size=block_size, codepage='cp1252')
    table.open(dbf.READ_WRITE)
    try:
        for line in sys.stdin.read().split('\n'):
            if not line:
                continue
            values = [unescape(v) for v in line.split('\t')]
            table.append(tuple(convert(v, s[1]) for v, s in zip(values, specs)))
    finally:
        table.close()


if __name__ == '__main__':
    main()
