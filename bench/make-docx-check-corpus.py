#!/usr/bin/env python3
"""Makes the real .docx files that marovi-docx-check reads: LibreOffice converts documents
found on this machine (Debian's HTML and text documentation, man pages in several scripts,
LibreOffice's own templates and manuals) to .docx, plus a few documents written here as
flat OpenDocument from the same real texts with headers, footers, first-page and
even-page headers, footnotes, endnotes, comments, tables and lists. Beside each NAME.docx
it leaves LibreOffice's own readings of it: NAME.txt (plain-text export, the body) and
NAME.fodt (flat OpenDocument export, for headers, footers, notes and comments).

With --large it also writes, in the folder's "large" subfolder, two .docx files of about
five megabytes for timing: one all text, one of a few pages beside a large picture.

Usage: bench/make-docx-check-corpus.py [--large] [folder]     (default /tmp/docx-check)
Needs soffice (LibreOffice), groff and man pages; every run uses a private profile."""

import glob
import gzip
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

ARGUMENTS = [argument for argument in sys.argv[1:] if not argument.startswith('--')]
OUT = os.path.abspath(ARGUMENTS[0] if ARGUMENTS else '/tmp/docx-check')
SOURCES = os.path.join(OUT, 'sources')
PROFILE = tempfile.mkdtemp(prefix='lo-profile-docx-check-')

COPIED = [
    '/usr/share/doc/python3/python-policy.html',
    '/usr/share/doc/zlib1g-dev/examples/zlib_how.html',
    '/usr/share/doc/bc/bc.html',
    '/usr/share/doc/bzip2/manual.html',
    '/usr/share/doc/gcc-12/NEWS.html',
    '/usr/share/doc/fontconfig/fontconfig-user.html',
    '/usr/share/doc/base-passwd/users-and-groups.html',
    '/usr/share/doc/libxslt1-dev/html/tutorial2/libxslt_pipes.html',
    '/usr/share/doc/libxslt1-dev/html/html/libxslt-transform.html',
    '/usr/share/common-licenses/GPL-3',
    '/usr/share/common-licenses/Apache-2.0',
    '/usr/share/doc/dpkg/spec/triggers.txt',
    '/usr/lib/libreoffice/share/template/common/internal/idxexample.odt',
    '/usr/lib/libreoffice/share/template/common/personal/CV.ott',
    '/usr/lib/libreoffice/share/template/common/wizard/letter/bus-elegant_l.ott',
    '/usr/lib/libreoffice/share/template/common/wizard/agenda/aw-9colorful.ott',
    '/usr/lib/libreoffice/share/template/common/wizard/report/cnt-05.ott',
]
GZIPPED = ['/usr/share/doc/man-db/man-db-manual.txt.gz']
MAN_PAGES = ['ru/man1/apropos.1.gz', 'ja/man1/apropos.1.gz', 'de/man1/apt-transport-https.1.gz',
             'ko/man1/chfn.1.gz', 'pl/man1/chage.1.gz', 'sr/man1/fuser.1.gz', 'tr/man1/chsh.1.gz']


def soffice(target, files, outdir):
    for start in range(0, len(files), 8):
        subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + PROFILE, '--convert-to', target,
                        '--outdir', outdir] + files[start:start + 8],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)


def copy_sources():
    for path in COPIED:
        if os.path.exists(path):
            name = os.path.basename(path)
            if '/common-licenses/' in path:
                name += '.txt'
            shutil.copy(path, os.path.join(SOURCES, name))
    for path in GZIPPED:
        if os.path.exists(path):
            with gzip.open(path) as source, open(os.path.join(SOURCES, os.path.basename(path)[:-3]), 'wb') as out:
                out.write(source.read())
    for page in MAN_PAGES:
        if os.path.exists('/usr/share/man/' + page):
            language = page.split('/')[0]
            name = 'man-%s-%s.txt' % (language, os.path.basename(page)[:-5])
            # With a byte-order mark LibreOffice's text import reads UTF-8 without guessing.
            with open(os.path.join(SOURCES, name), 'w', encoding='utf-8-sig') as out:
                out.write('\n\n'.join(man_text(page)))


def paragraphs_of(path, count):
    """Paragraphs of a real text: blocks separated by blank lines, lines joined."""
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt', encoding='utf-8', errors='replace') as source:
        # Without the terminal's bold and underline sequences that some manuals carry.
        text = re.sub('\x1b\\[[0-9;]*m', '', source.read())
    blocks = [' '.join(block.split()) for block in text.split('\n\n')]
    blocks = [block for block in blocks if len(block) > 40]
    return blocks[:count]


def man_text(page):
    with gzip.open('/usr/share/man/' + page) as source:
        text = subprocess.run(['groff', '-k', '-man', '-Tutf8', '-P-cbou'], input=source.read(), check=True,
                              capture_output=True).stdout.decode('utf-8')
    blocks = [' '.join(block.split()) for block in text.split('\n\n')]
    return [block for block in blocks if len(block) > 40]


ODF_HEAD = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
'''


def esc(text):
    """Escaped for XML, without the control characters (form feeds of text files) that XML
    does not allow."""
    return html.escape(re.sub('[\x00-\x08\x0b\x0c\x0e-\x1f]', '', text), quote=False)


class Story:
    """A flat OpenDocument text whose stories are filled from real paragraphs."""

    def __init__(self):
        self.masters = []
        self.paragraph_styles = []
        self.body = []
        self.notes = 0

    def master(self, name, header=None, footer=None, first_header=None, even_header=None, even_footer=None):
        parts = []
        if header:
            parts.append('<style:header><text:p>%s</text:p></style:header>' % esc(header))
        if even_header:
            parts.append('<style:header-left><text:p>%s</text:p></style:header-left>' % esc(even_header))
        if first_header:
            parts.append('<style:header-first><text:p>%s</text:p></style:header-first>' % esc(first_header))
        if footer:
            parts.append('<style:footer><text:p>%s <text:page-number>1</text:page-number></text:p></style:footer>'
                         % esc(footer))
        if even_footer:
            parts.append('<style:footer-left><text:p>%s</text:p></style:footer-left>' % esc(even_footer))
        self.masters.append('<style:master-page style:name="%s" style:page-layout-name="pm1">%s</style:master-page>'
                            % (name, ''.join(parts)))
        self.paragraph_styles.append('<style:style style:name="Start%s" style:family="paragraph" '
                                     'style:master-page-name="%s"/>' % (name, name))

    def note(self, kind, text):
        self.notes += 1
        citation = str(self.notes)
        return ('<text:note text:id="n%d" text:note-class="%s"><text:note-citation>%s</text:note-citation>'
                '<text:note-body><text:p>%s</text:p></text:note-body></text:note>'
                % (self.notes, kind, citation, esc(text)))

    @staticmethod
    def comment(text):
        return ('<office:annotation><dc:creator>Reviewer</dc:creator><dc:date>2024-03-01T10:00:00</dc:date>'
                '<text:p>%s</text:p></office:annotation>' % esc(text))

    def heading(self, text, master=None):
        style = ' text:style-name="Start%s"' % master if master else ''
        self.body.append('<text:h text:outline-level="1"%s>%s</text:h>' % (style, esc(text)))

    def paragraph(self, text, inline=''):
        words = esc(text).split(' ')
        middle = len(words) // 2
        self.body.append('<text:p>%s%s %s</text:p>' % (' '.join(words[:middle]), inline, ' '.join(words[middle:])))

    def items(self, texts):
        self.body.append('<text:list>' + ''.join('<text:list-item><text:p>%s</text:p></text:list-item>' % esc(t)
                                                  for t in texts) + '</text:list>')

    def table(self, rows):
        cells = max(len(row) for row in rows)
        body = ''.join('<table:table-row>' + ''.join(
            '<table:table-cell><text:p>%s</text:p></table:table-cell>' % esc(cell) for cell in row) + '</table:table-row>'
            for row in rows)
        self.body.append('<table:table><table:table-column table:number-columns-repeated="%d"/>%s</table:table>'
                         % (cells, body))

    def write(self, path):
        layout = ('<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" '
                  'fo:page-height="29.7cm"/><style:header-style/><style:footer-style/></style:page-layout>')
        with open(path, 'w', encoding='utf-8') as out:
            out.write(ODF_HEAD + '<office:styles>' + ''.join(self.paragraph_styles) + '</office:styles>'
                      + '<office:automatic-styles>' + layout + '</office:automatic-styles>'
                      + '<office:master-styles>' + ''.join(self.masters) + '</office:master-styles>'
                      + '<office:body><office:text>' + ''.join(self.body) + '</office:text></office:body>'
                      + '</office:document>\n')


def write_stories():
    licences = '/usr/share/common-licenses/'
    gpl = paragraphs_of(licences + 'GPL-2', 40)
    lgpl = paragraphs_of(licences + 'LGPL-2.1', 40)
    mpl = paragraphs_of(licences + 'MPL-2.0', 60)
    apache = paragraphs_of(licences + 'Apache-2.0', 30)

    # Headers, footers, footnotes and comments on one page style.
    story = Story()
    story.master('Standard', header='GNU General Public License version two', footer='Free Software Foundation page')
    story.heading('GNU General Public License', 'Standard')
    for index, text in enumerate(gpl[:24]):
        inline = ''
        if index % 3 == 0:
            inline += story.note('footnote', lgpl[index])
        if index % 4 == 1:
            inline += story.comment(lgpl[index + 1])
        story.paragraph(text, inline)
    story.write(os.path.join(SOURCES, 'story-notes-comments.fodt'))

    # A first page, even pages and odd pages with headers and footers of their own, and endnotes.
    story = Story()
    story.master('Standard', header='Mozilla Public License odd page header', footer='Odd footer of the licence',
                 first_header='Title page header of the Mozilla licence', even_header='Even page header words',
                 even_footer='Even page footer words')
    story.heading('Mozilla Public License', 'Standard')
    for index, text in enumerate(mpl[:50]):
        story.paragraph(text, story.note('endnote', apache[index % len(apache)]) if index % 5 == 2 else '')
    story.write(os.path.join(SOURCES, 'story-first-even-endnotes.fodt'))

    # Twelve page styles in turn, so that Word's parts run to header12 and footer12.
    story = Story()
    for number in range(1, 13):
        story.master('Part%d' % number, header='Section %d heading of the Lesser licence' % number,
                     footer='Lesser licence footer number %d' % number)
    for number in range(1, 13):
        story.heading('Part %d of the licence' % number, 'Part%d' % number)
        for text in lgpl[(number - 1) * 3:number * 3]:
            story.paragraph(text, story.note('footnote', 'Note on part %d: %s' % (number, gpl[number][:120])))
    story.write(os.path.join(SOURCES, 'story-twelve-sections.fodt'))

    # Tables and lists with notes and comments, in several scripts.
    story = Story()
    story.master('Standard', header='Многоязычный колонтитул', footer='Pied de page multilingue')
    russian = man_text('ru/man1/apropos.1.gz')
    japanese = man_text('ja/man1/apropos.1.gz')
    german = man_text('de/man1/apt-transport-https.1.gz')
    story.heading('Mehrsprachiges Dokument', 'Standard')
    story.items(german[:4])
    story.table([[russian[0], japanese[0]], [russian[1], japanese[1]], [german[0], 'κείμενο στον πίνακα']])
    for index, text in enumerate(russian[2:10] + japanese[2:10]):
        inline = story.comment(japanese[index % len(japanese)]) if index % 2 else \
            story.note('footnote', german[index % len(german)])
        story.paragraph(text, inline)
    story.write(os.path.join(SOURCES, 'story-scripts-tables.fodt'))


def png_of_noise(width, height):
    """A picture that does not compress, as photographs barely do."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    rows = b''.join(b'\0' + os.urandom(width * 3) for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 1)) + chunk(b'IEND', b''))


def write_large(folder):
    """Two documents of about five megabytes as .docx: one all text (far beyond the text
    cap), one of a few pages beside a photograph-sized picture."""
    story = Story()
    story.master('Standard', header='Debian changelogs', footer='Changelog page')
    size = 0
    for path in sorted(glob.glob('/usr/share/doc/*/changelog.gz') + glob.glob('/usr/share/doc/*/changelog.Debian.gz')):
        for text in paragraphs_of(path, 10_000):
            story.paragraph(text)
            size += len(text)
        if size > 14_500_000:
            break
    story.write(os.path.join(folder, 'large-text.fodt'))

    import base64
    story = Story()
    story.master('Standard', header='Manual with a picture', footer='Picture page')
    picture = base64.b64encode(png_of_noise(1280, 1330)).decode('ascii')
    story.body.append('<text:p><draw:frame xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
                      'text:anchor-type="as-char" svg:width="12cm" svg:height="13cm"><draw:image>'
                      '<office:binary-data>%s</office:binary-data></draw:image></draw:frame></text:p>' % picture)
    for text in paragraphs_of('/usr/share/doc/man-db/man-db-manual.txt.gz', 400):
        story.paragraph(text)
    story.write(os.path.join(folder, 'large-picture.fodt'))
    sources = [os.path.join(folder, name) for name in ('large-text.fodt', 'large-picture.fodt')]
    soffice('docx:MS Word 2007 XML', sources, folder)
    for source in sources:
        os.remove(source)


def main():
    if os.path.exists(OUT):
        shutil.rmtree(OUT)
    os.makedirs(SOURCES)
    try:
        copy_sources()
        write_stories()
        sources = sorted(glob.glob(os.path.join(SOURCES, '*')))
        soffice('docx:MS Word 2007 XML', sources, OUT)
        documents = sorted(glob.glob(os.path.join(OUT, '*.docx')))
        soffice('txt:Text (encoded):UTF8', documents, OUT)
        soffice('fodt', documents, OUT)
        if '--large' in sys.argv:
            os.makedirs(os.path.join(OUT, 'large'))
            write_large(os.path.join(OUT, 'large'))
    finally:
        shutil.rmtree(PROFILE, ignore_errors=True)
    print('%d documents in %s' % (len(documents), OUT))


main()
