#!/usr/bin/python3
"""Reads a table and its memo file with two independent readers,
python3-dbfread and python3-dbf, and prints every field of every record as
one line: reader, record number, field name and value, tab-separated, with
the escapes of "xbtool dump".  Values are normalised so both readers print
the same text for the same stored value: C without trailing blanks, N and F
with the field's decimals, D as CCYYMMDD, L as T or F, a missing value empty.

usage: oracle_read.py TABLE.dbf
"""
import sys

import dbf
import dbfread


def escape(text):
    return (text.replace('\\', '\\\\').replace('\t', '\\t')
            .replace('\n', '\\n').replace('\r', '\\r'))


def normalise(value, ftype, decimals):
    if value is None:
        return ''
    if isinstance(value, bytes):
        value = value.decode('latin-1')
    if ftype in 'NF':
        return f'{value:.{decimals}f}' if decimals else str(int(value))
    if ftype == 'D':
        return value.strftime('%Y%m%d')
    if ftype == 'L':
        return 'T' if value else 'F'
    return value.rstrip(' ') if ftype == 'C' else value


def emit(reader, recno, name, text):
    print(f'{reader}\t{recno}\t{name}\t{escape(text)}')


def read_with_dbfread(path):
    table = dbfread.DBF(path, encoding='latin-1', ignore_missing_memofile=False)
    for recno, record in enumerate(table, start=1):
        for field in table.fields:
            emit('dbfread', recno, field.name,
                 normalise(record[field.name], field.type, field.decimal_count))


def read_with_dbf(path):
    table = dbf.Table(path, codepage='cp1252')
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        for recno, record in enumerate(table, start=1):
            for name in names:
                info = table.field_info(name)
                ftype = chr(info.field_type) if isinstance(info.field_type, int) \
                    else str(info.field_type)
                try:
                    value = record[name]
                except TypeError:
                    # python3-dbf fails on a memo reference of 0 (the zero-
                    # filled "no memo" number that memo compression writes)
                    # instead of giving an empty memo; nothing else raises it.
                    if ftype != 'M':
                        raise
                    value = ''
                if ftype == 'C' and isinstance(value, str):
                    value = value.rstrip(' ')
                emit('dbf', recno, name.upper(), normalise(value, ftype, info.decimal))
    finally:
        table.close()


def main():
    read_with_dbfread(sys.argv[1])
    read_with_dbf(sys.argv[1])


if __name__ == '__main__':
    main()
