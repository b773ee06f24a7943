#!/usr/bin/python3
"""Makes the corpus that marovi-index is measured on: a home folder's worth of small text and
source files, text PDFs and Office files, from the documentation installed on this machine and
text generated from its words. The same counts always give the same corpus.

    bench/make-indexing-corpus.py [--small N] [--pdf N] [--office N] [--only PART,...] FOLDER

Defaults: 100,000 small files, 2,000 PDFs, 500 Office files (about 1 GB, a few minutes).
--only writes just the parts named (small, pdf, office) so that each can be timed alone;
the files it writes are those of the whole corpus of the same counts.
FOLDER/small holds the small files: Debian's documentation (gunzipped, the files without a
type the indexer reads given .txt), the Python, XML, JSON, JavaScript and Markdown files
under /usr/share and /usr/lib, and generated notes, logs, tables and settings files in a
user's folders up to the count. FOLDER/documents holds the PDFs (one to six pages of text in
a standard font, written here) and the .docx, .xlsx and .pptx files (ZIP and XML, written
here), in client and year folders. The folder must not exist yet; keep it out of the
repository. Needs only Debian's python3."""

import argparse
import gzip
import io
import os
import random
import re
import sys
import time
import zipfile
import zlib
from xml.sax.saxutils import escape

READABLE_TYPES = {'txt', 'md', 'csv', 'log', 'py', 'js', 'ts', 'json', 'xml', 'yaml', 'yml', 'html', 'htm'}
# Documentation files whose type the indexer does not read but which are text all the same.
TEXT_TYPES = {'', 'debian', 'rst', 'output', 'example', 'conf', 'news', 'readme', 'changes', 'changelog',
              'cpp', 'c', 'h', 'cc', 'pp', 'pas', 'pl', 'sh', 'awk', 'css', 'tex', 'el', 'rb', 'java', 'ini'}
SOURCE_TREES = [('/usr/lib/python3.11', 'py'), ('/usr/lib/python3', 'py'), ('/usr/share', 'py'),
                ('/usr/share', 'xml'), ('/usr/share', 'json'), ('/usr/share', 'js'), ('/usr/share', 'md'),
                ('/usr/share', 'yaml'), ('/usr/share', 'yml')]
LARGEST_COPY = 64 * 1024

FIRST_NAMES = ['anna', 'ben', 'chloe', 'david', 'elena', 'farid', 'grace', 'hugo', 'ines', 'jonas']
CLIENTS = ['Abbott Freight', 'Brennan Dairy', 'Castell Architects', 'Dunmore Estates', 'Elgin Water',
           'Fairlie Motors', 'Garron Textiles', 'Halden Clinic', 'Ivers & Co', 'Jarrow Bakeries',
           'Kelso Mining', 'Lindqvist Shipping', 'Marden Hotels', 'Norlan Foods', 'Oakridge School']
MATTERS = ['Contracts', 'Correspondence', 'Pleadings', 'Reports', 'Invoices', 'Minutes', 'Board', 'Audit']


def text_of(path):
    try:
        with open(path, 'rb') as file:
            head = file.read(2)
            file.seek(0)
            data = gzip.GzipFile(fileobj=file).read(LARGEST_COPY * 4) if head == b'\x1f\x8b' else file.read()
    except (OSError, EOFError, zlib.error):
        return None
    if b'\0' in data[:4096]:
        return None
    # Cut at a line end, so a long file stays valid UTF-8.
    return data if len(data) <= LARGEST_COPY else data[:LARGEST_COPY].rpartition(b'\n')[0] + b'\n'


def installed_files():
    """(bytes, folder, name) for each readable text file installed here, sorted by path."""
    found = []
    for folder, _, names in os.walk('/usr/share/doc'):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            plain = name[:-3] if name.endswith('.gz') else name
            stem, dot, extension = plain.rpartition('.')
            extension = extension.lower() if dot else ''
            if extension not in READABLE_TYPES:
                if extension not in TEXT_TYPES and not plain.isupper():
                    continue
                plain += '.txt'
            found.append((path, os.path.join('debian-doc', os.path.relpath(folder, '/usr/share/doc')), plain))
    seen = set()
    for tree, extension in SOURCE_TREES:
        for folder, directories, names in os.walk(tree):
            directories[:] = [d for d in directories if d != 'doc' and not d.startswith('.') and d != 'node_modules']
            for name in names:
                path = os.path.join(folder, name)
                if not name.endswith('.' + extension) or path in seen or os.path.islink(path):
                    continue
                seen.add(path)
                top = 'python' if extension == 'py' and tree.startswith('/usr/lib') else 'share'
                found.append((path, os.path.join('src', top, os.path.relpath(folder, tree)), name))
    # Two trees can give the same destination (python3 and python3.11): the first one wins.
    destinations = set()
    unique = []
    for path, folder, name in sorted(found):
        if (folder, name) not in destinations:
            destinations.add((folder, name))
            unique.append((path, folder, name))
    return unique


class Words:
    """Words of the installed documentation with their frequencies, for generated text."""

    def __init__(self, texts, rng):
        counts = {}
        for data in texts:
            for word in re.findall(rb'[A-Za-z][a-z]{1,14}', data[:16384]):
                word = word.decode('ascii')
                counts[word] = counts.get(word, 0) + 1
        ranked = sorted(counts.items(), key=lambda item: (-item[1], item[0]))[:30000]
        self.words = [word for word, _ in ranked]
        total = 0
        self.cumulative = []
        for _, count in ranked:
            total += count
            self.cumulative.append(total)
        self.rng = rng
        self.projects = ['-'.join(self.some(2)) for _ in range(120)]

    def some(self, count):
        return self.rng.choices(self.words, cum_weights=self.cumulative, k=count)

    def sentence(self):
        words = self.some(self.rng.randint(6, 20))
        return ' '.join(words).capitalize() + '.'

    def paragraph(self):
        return ' '.join(self.sentence() for _ in range(self.rng.randint(2, 7)))

    def prose(self, size):
        parts = []
        length = 0
        while length < size:
            parts.append(self.paragraph())
            length += len(parts[-1]) + 2
        return '\n\n'.join(parts) + '\n'


def generated_file(words, rng, index):
    """(relative folder, name, bytes) of one generated small file."""
    user = FIRST_NAMES[index % len(FIRST_NAMES)]
    year = 2015 + rng.randrange(10)
    month = rng.randrange(1, 13)
    kind = rng.choices(['note', 'markdown', 'log', 'csv', 'json', 'yaml', 'xml'], [40, 20, 12, 10, 8, 5, 5])[0]
    size = int(rng.lognormvariate(8.0, 0.8))
    topic = '-'.join(words.some(2))
    if kind == 'note':
        folder = os.path.join('home', user, 'Documents', 'Notes', str(year), '%02d' % month)
        return folder, '%s-%05d.txt' % (topic, index), words.prose(size).encode()
    if kind == 'markdown':
        folder = os.path.join('home', user, 'Projects', words.projects[index % 120], 'docs')
        body = '# %s\n\n%s\n## %s\n\n%s' % (words.sentence(), words.prose(size // 2), words.sentence(),
                                           words.prose(size // 2))
        return folder, '%s-%05d.md' % (topic, index), body.encode()
    if kind == 'log':
        folder = os.path.join('home', user, 'Projects', words.projects[index % 53], 'logs', str(year))
        lines = []
        second = rng.randrange(10 ** 8)
        while sum(map(len, lines)) < size:
            second += rng.randrange(1, 600)
            level = rng.choice(['INFO', 'INFO', 'INFO', 'WARN', 'ERROR', 'DEBUG'])
            lines.append('%d-%02d-%02d %02d:%02d:%02d %s %s\n' % (
                year, month, 1 + second % 28, second // 3600 % 24, second // 60 % 60, second % 60, level,
                words.sentence()))
        return folder, '%s-%05d.log' % (topic, index), ''.join(lines).encode()
    if kind == 'csv':
        folder = os.path.join('home', user, 'Documents', 'Spreadsheets', str(year))
        lines = ['date,account,description,amount\n']
        while sum(map(len, lines)) < size:
            lines.append('%d-%02d-%02d,%s,"%s",%d.%02d\n' % (
                year, month, rng.randrange(1, 29), words.some(1)[0].upper(), ' '.join(words.some(5)),
                rng.randrange(10000), rng.randrange(100)))
        return folder, '%s-%05d.csv' % (topic, index), ''.join(lines).encode()
    folder = os.path.join('home', user, 'Projects', words.projects[index % 31], 'settings')
    entries = [(words.some(1)[0] + str(entry), words.sentence()) for entry in range(max(3, size // 60))]
    if kind == 'json':
        body = '{\n' + ',\n'.join('  "%s": "%s"' % entry for entry in entries) + '\n}\n'
    elif kind == 'yaml':
        body = ''.join('%s: "%s"\n' % entry for entry in entries)
    else:
        body = '<?xml version="1.0" encoding="UTF-8"?>\n<settings>\n' + ''.join(
            '  <%s>%s</%s>\n' % (key, escape(value), key) for key, value in entries) + '</settings>\n'
    return folder, '%s-%05d.%s' % (topic, index, kind), body.encode()


def pdf_bytes(pages):
    """A PDF of the given pages (lists of lines) in Helvetica, uncompressed fonts, deflated pages."""
    objects = {1: b'<< /Type /Catalog /Pages 2 0 R >>',
               3: b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'}
    kids = []
    for number, lines in enumerate(pages):
        page, content = 4 + 2 * number, 5 + 2 * number
        kids.append(b'%d 0 R' % page)
        operations = [b'BT /F1 10 Tf 12 TL 56 780 Td']
        for line in lines:
            encoded = line.encode('cp1252', 'replace')
            encoded = encoded.replace(b'\\', b'\\\\').replace(b'(', b'\\(').replace(b')', b'\\)')
            operations.append(b'(' + encoded + b") '")
        operations.append(b'ET')
        stream = zlib.compress(b'\n'.join(operations))
        objects[page] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] '
                         b'/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>' % content)
        objects[content] = b'<< /Length %d /Filter /FlateDecode >>\nstream\n' % len(stream) + stream + b'\nendstream'
    objects[2] = b'<< /Type /Pages /Kids [' + b' '.join(kids) + b'] /Count %d >>' % len(pages)
    out = io.BytesIO()
    out.write(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for number in sorted(objects):
        offsets[number] = out.tell()
        out.write(b'%d 0 obj\n' % number + objects[number] + b'\nendobj\n')
    xref = out.tell()
    count = max(objects) + 1
    out.write(b'xref\n0 %d\n0000000000 65535 f \n' % count)
    for number in range(1, count):
        out.write(b'%010d 00000 n \n' % offsets[number])
    out.write(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (count, xref))
    return out.getvalue()


def wrapped(text, width):
    lines = []
    for paragraph in text.split('\n\n'):
        line = ''
        for word in paragraph.split():
            if line and len(line) + 1 + len(word) > width:
                lines.append(line)
                line = word
            else:
                line = (line + ' ' + word) if line else word
        lines.extend([line, ''])
    return lines


RELATIONSHIPS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PACKAGE_RELATIONSHIPS = 'http://schemas.openxmlformats.org/package/2006/relationships'
CONTENT_TYPES = 'http://schemas.openxmlformats.org/package/2006/content-types'
OFFICE_DOCUMENT = RELATIONSHIPS + '/officeDocument'
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def package(parts, overrides, main_part):
    types = (XML_HEAD + '<Types xmlns="%s"><Default Extension="rels" ContentType="application/vnd.'
             'openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             % CONTENT_TYPES + ''.join('<Override PartName="/%s" ContentType="%s"/>' % item for item in overrides)
             + '</Types>')
    rels = (XML_HEAD + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s" Target="%s"/></Relationships>'
            % (PACKAGE_RELATIONSHIPS, OFFICE_DOCUMENT, main_part))
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
        for name, data in [('[Content_Types].xml', types), ('_rels/.rels', rels)] + list(parts):
            # A fixed date, or every run would write other bytes.
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data,
                             compress_type=zipfile.ZIP_DEFLATED)
    return out.getvalue()


def part_relationships(targets):
    return (XML_HEAD + '<Relationships xmlns="%s">' % PACKAGE_RELATIONSHIPS + ''.join(
        '<Relationship Id="rId%d" Type="%s/%s" Target="%s"/>' % (number + 1, RELATIONSHIPS, kind, target)
        for number, (kind, target) in enumerate(targets)) + '</Relationships>')


def docx_bytes(paragraphs):
    main = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'
    body = ''.join('<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % escape(text) for text in paragraphs)
    document = (XML_HEAD + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                '<w:body>%s<w:sectPr/></w:body></w:document>' % body)
    return package([('word/document.xml', document)], [('word/document.xml', main)], 'word/document.xml')


def column_name(number):
    name = ''
    number += 1
    while number:
        number, rest = divmod(number - 1, 26)
        name = chr(65 + rest) + name
    return name


def xlsx_bytes(sheets):
    """sheets: list of rows, each a list of strings or numbers."""
    main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
    strings = []
    indices = {}
    parts = []
    overrides = [('xl/workbook.xml', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'),
                 ('xl/sharedStrings.xml', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml')]
    for number, rows in enumerate(sheets, 1):
        cells = []
        for row_number, row in enumerate(rows, 1):
            values = []
            for column, value in enumerate(row):
                reference = '%s%d' % (column_name(column), row_number)
                if isinstance(value, str):
                    index = indices.setdefault(value, len(strings))
                    if index == len(strings):
                        strings.append(value)
                    values.append('<c r="%s" t="s"><v>%d</v></c>' % (reference, index))
                else:
                    values.append('<c r="%s"><v>%s</v></c>' % (reference, value))
            cells.append('<row r="%d">%s</row>' % (row_number, ''.join(values)))
        parts.append(('xl/worksheets/sheet%d.xml' % number, XML_HEAD + '<worksheet xmlns="%s"><sheetData>%s'
                      '</sheetData></worksheet>' % (main, ''.join(cells))))
        overrides.append(('xl/worksheets/sheet%d.xml' % number,
                          'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml'))
    workbook = (XML_HEAD + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (main, RELATIONSHIPS, ''.join(
        '<sheet name="Sheet%d" sheetId="%d" r:id="rId%d"/>' % (number, number, number)
        for number in range(1, len(sheets) + 1))))
    targets = [('worksheet', 'worksheets/sheet%d.xml' % number) for number in range(1, len(sheets) + 1)]
    targets.append(('sharedStrings', 'sharedStrings.xml'))
    shared = (XML_HEAD + '<sst xmlns="%s" count="%d" uniqueCount="%d">' % (main, len(strings), len(strings))
              + ''.join('<si><t xml:space="preserve">%s</t></si>' % escape(text) for text in strings) + '</sst>')
    parts += [('xl/workbook.xml', workbook), ('xl/_rels/workbook.xml.rels', part_relationships(targets)),
              ('xl/sharedStrings.xml', shared)]
    return package(parts, overrides, 'xl/workbook.xml')


def pptx_bytes(slides):
    """slides: list of (title, [bullet lines])."""
    drawing = 'http://schemas.openxmlformats.org/drawingml/2006/main'
    presentation_ns = 'http://schemas.openxmlformats.org/presentationml/2006/main'
    parts = []
    overrides = [('ppt/presentation.xml',
                  'application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml')]
    for number, (title, bullets) in enumerate(slides, 1):
        shapes = ''
        for shape, lines in enumerate([[title], bullets], 2):
            paragraphs = ''.join('<a:p><a:r><a:t>%s</a:t></a:r></a:p>' % escape(line) for line in lines)
            shapes += ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Text %d"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
                       '<p:spPr/><p:txBody><a:bodyPr/>%s</p:txBody></p:sp>' % (shape, shape, paragraphs))
        slide = (XML_HEAD + '<p:sld xmlns:a="%s" xmlns:r="%s" xmlns:p="%s"><p:cSld><p:spTree><p:nvGrpSpPr>'
                 '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree>'
                 '</p:cSld></p:sld>' % (drawing, RELATIONSHIPS, presentation_ns, shapes))
        parts.append(('ppt/slides/slide%d.xml' % number, slide))
        overrides.append(('ppt/slides/slide%d.xml' % number,
                          'application/vnd.openxmlformats-officedocument.presentationml.slide+xml'))
    presentation = (XML_HEAD + '<p:presentation xmlns:r="%s" xmlns:p="%s"><p:sldIdLst>%s</p:sldIdLst>'
                    '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>'
                    % (RELATIONSHIPS, presentation_ns, ''.join('<p:sldId id="%d" r:id="rId%d"/>' % (255 + number, number)
                                                                for number in range(1, len(slides) + 1))))
    targets = [('slide', 'slides/slide%d.xml' % number) for number in range(1, len(slides) + 1)]
    parts += [('ppt/presentation.xml', presentation), ('ppt/_rels/presentation.xml.rels', part_relationships(targets))]
    return package(parts, overrides, 'ppt/presentation.xml')


def office_file(words, rng, index):
    kind = ('docx', 'xlsx', 'pptx')[index % 3]
    if kind == 'docx':
        paragraphs = [words.sentence()] + [words.paragraph() for _ in range(rng.randint(5, 60))]
        return kind, docx_bytes(paragraphs)
    if kind == 'xlsx':
        sheets = []
        for _ in range(rng.randint(1, 3)):
            rows = [['Date', 'Account', 'Description', 'Amount']]
            for _ in range(rng.randint(10, 300)):
                rows.append(['2024-%02d-%02d' % (rng.randint(1, 12), rng.randint(1, 28)), words.some(1)[0].upper(),
                             ' '.join(words.some(rng.randint(2, 8))), rng.randint(1, 99999) / 100])
            sheets.append(rows)
        return kind, xlsx_bytes(sheets)
    slides = [(words.sentence(), [words.sentence() for _ in range(rng.randint(2, 6))]) for _ in range(rng.randint(3, 25))]
    return kind, pptx_bytes(slides)


def write(root, folder, name, data):
    directory = os.path.join(root, folder)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), 'wb') as file:
        file.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--small', type=int, default=100000)
    parser.add_argument('--pdf', type=int, default=2000)
    parser.add_argument('--office', type=int, default=500)
    parser.add_argument('--only', default='small,pdf,office')
    parser.add_argument('folder')
    arguments = parser.parse_args()
    parts = set(arguments.only.split(','))
    if not parts <= {'small', 'pdf', 'office'}:
        sys.exit('--only takes small, pdf and office')

    # A part left out is still generated, unwritten, so the parts after it stay the same.
    def write_part(part, base, folder, name, data):
        if part in parts:
            write(base, folder, name, data)
    root = os.path.abspath(arguments.folder)
    if os.path.exists(root):
        sys.exit('%s exists; give a new folder' % root)
    started = time.monotonic()
    rng = random.Random(20240501)

    installed = installed_files()
    texts = []
    small = os.path.join(root, 'small')
    written = 0
    for path, folder, name in installed:
        if written >= arguments.small:
            break
        data = text_of(path)
        if data is None:
            continue
        texts.append(data)
        write_part('small', small, folder, name, data)
        written += 1
    copied = written
    words = Words(texts, rng)
    while written < arguments.small:
        folder, name, data = generated_file(words, rng, written)
        write_part('small', small, folder, name, data)
        written += 1
    print('%d small files (%d installed, %d generated)' % (written, copied, written - copied), flush=True)

    documents = os.path.join(root, 'documents')
    for index in range(arguments.pdf):
        pages = []
        for _ in range(rng.randint(1, 6)):
            lines = wrapped(words.prose(3000), 90)[:60]
            pages.append(lines)
        folder = os.path.join(rng.choice(CLIENTS), str(2016 + index % 9), rng.choice(MATTERS))
        write_part('pdf', documents, folder, '%s-%04d.pdf' % ('-'.join(words.some(3)), index), pdf_bytes(pages))
    print('%d PDFs' % arguments.pdf, flush=True)
    for index in range(arguments.office):
        kind, data = office_file(words, rng, index)
        folder = os.path.join(rng.choice(CLIENTS), str(2016 + index % 9), rng.choice(MATTERS))
        write_part('office', documents, folder, '%s-%04d.%s' % ('-'.join(words.some(3)), index, kind), data)
    print('%d Office files' % arguments.office, flush=True)
    print('%s in %.0f s' % (root, time.monotonic() - started))


if __name__ == '__main__':
    main()
