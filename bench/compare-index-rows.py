#!/usr/bin/python3
"""Compares the rows two Marovi databases hold, for holding one indexing pipeline's result
against another's over the same tree.

    bench/compare-index-rows.py DATABASE_A DATABASE_B

Reads every table that is not virtual (the full-text tables through their shadow tables),
every column but the clocks (columns named *_at, the files' own modified_at aside) and what
identifies the indexed location rather than its documents (index_roots.id, last_event_id).
Leaves out file_content_hashes: the identical-copy check fills it in the background after
indexing, so how far it got depends on when the run stopped, not on the pipeline.
A full-text table's segments (its _data and _idx tables) depend on how its rows were grouped
into transactions, not only on the rows: in their place the script compares every term of the
index with each document, column and place it occurs at (fts5vocab 'instance'), where SQLite can
open the table. A table whose tokenizer is the application's own (the written words' index)
cannot be opened here; its content is the full-text table's, compared above, and
tests/Store holds its terms to the designed statements' term for term.
Prints one line per table with its row count, then the first rows that differ, if any.
Exits 0 when every row is the same, 1 otherwise. Needs only Debian's python3."""

import sqlite3
import sys


def skipped(table, column):
    return (column.endswith('_at') and column != 'modified_at') or (
        table == 'index_roots' and column in ('id', 'last_event_id'))


# The full-text tables whose terms could not be read, one line each.
unread = set()


def rows(database):
    connection = sqlite3.connect(f'file:{database}?mode=ro', uri=True)
    tables = [name for (name,) in connection.execute(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
        "AND name NOT LIKE 'sqlite_stat%' AND name != 'file_content_hashes' ORDER BY name")]
    # Texts as stored, so that no decoding hides a difference.
    full_text = [name for (name,) in connection.execute(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE % USING fts5(%'")]
    connection.text_factory = bytes
    result = {}
    for table in tables:
        index = table.rpartition('_')[0]
        if index in full_text and table.endswith(('_data', '_idx')):
            continue
        cursor = connection.execute(f'SELECT * FROM "{table}"')
        columns = [description[0] for description in cursor.description]
        kept = [index for index, column in enumerate(columns) if not skipped(table, column)]
        result[table] = sorted(repr(tuple(row[index] for index in kept)) for row in cursor)
    for index in full_text:
        try:
            connection.execute(f"CREATE VIRTUAL TABLE temp.\"{index}_terms\" USING fts5vocab(main, '{index}', 'instance')")
            terms = connection.execute(f'SELECT term, doc, col, offset FROM temp."{index}_terms"')
            result[f'{index} terms'] = sorted(repr(row) for row in terms)
        except sqlite3.OperationalError as error:
            unread.add(f'{index}: terms not compared ({error})')
    connection.close()
    return result


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: bench/compare-index-rows.py DATABASE_A DATABASE_B')
    first, second = rows(sys.argv[1]), rows(sys.argv[2])
    for line in sorted(unread):
        print(line)
    same = True
    for table in sorted(set(first) | set(second)):
        a, b = first.get(table), second.get(table)
        if a == b:
            print(f'{table}: {len(a)} rows, the same')
            continue
        same = False
        if a is None or b is None:
            print(f'{table}: only in {"B" if a is None else "A"}')
            continue
        print(f'{table}: {len(a)} rows in A, {len(b)} in B, differing')
        only_a = sorted(set(a) - set(b))[:3]
        only_b = sorted(set(b) - set(a))[:3]
        for row in only_a:
            print(f'  only in A: {row[:300]}')
        for row in only_b:
            print(f'  only in B: {row[:300]}')
    print('every row is the same' if same else 'the databases differ')
    sys.exit(0 if same else 1)


if __name__ == '__main__':
    main()
