/*
 * Builds a small Word package in memory and writes it to disk. The string helpers wrap text in
 * WordprocessingML runs, paragraphs and table cells. documentXml strings them into the lease body,
 * and writeLease zips that body with the package's content-types and relationships parts. All
 * markup is built as QString and converted to UTF-8 only once, at the end of documentXml. No state
 * is kept between calls, so the same clauses and tag always give the same document.xml.
 */
#include "PreviewDocxWriter.h"

#include "Extractors/ZipTestArchive.h"

#include <QFile>
#include <QStringList>

namespace {

// Escapes &, <, > and double quotes, so sentence text can sit inside w:t element content without
// breaking the XML.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Wraps text in one run. properties is raw run-property markup placed inside w:rPr, and it is left
// out together with its wrapper when empty. xml:space="preserve" keeps leading, trailing and
// repeated spaces, such as the three spaces before "Signed by the Tenant", which would otherwise
// collapse.
QString run(const QString &text, const QString &properties = QString())
{
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(properties.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + properties + QStringLiteral("</w:rPr>"),
             escaped(text));
}

// Uses the same pattern one level up: runs is run markup that is already built and goes in
// unescaped, and properties goes inside w:pPr only when it is non-empty.
QString paragraph(const QString &runs, const QString &properties = QString())
{
    return QStringLiteral("<w:p>%1%2</w:p>")
        .arg(properties.isEmpty() ? QString() : QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>"),
             runs);
}

// Holds the six sentences that every clause's prose is drawn from. documentXml rotates through
// them, so clause n starts with sentence n modulo six.
const QStringList sentences {
    QStringLiteral("The Tenant shall pay the rent on the first day of each month by transfer to the account the "
                   "Landlord names in writing."),
    QStringLiteral("A payment received more than five days late incurs a fee of five percent of the monthly rent."),
    QStringLiteral("The Landlord keeps the roof, the outer walls and the shared heating in good repair; the Tenant "
                   "keeps the rooms, fittings and windows of the premises clean and in working order."),
    QStringLiteral("Either party may end this lease with sixty days' notice in writing, given before the last day "
                   "of a month."),
    QStringLiteral("The Tenant may renew the lease for a further term of two years by notice in writing before the "
                   "term ends, at the rent then agreed."),
    QStringLiteral("No alteration of the premises is made without the Landlord's consent, which is not withheld "
                   "without reason."),
};

// Clause headings, used cyclically: with more than six clauses, the seventh takes the first entry
// again and is numbered 7.
const QStringList clauseTitles {
    QStringLiteral("Rent and payment"), QStringLiteral("Repairs"), QStringLiteral("Notice"),
    QStringLiteral("Renewal"),          QStringLiteral("Alterations"), QStringLiteral("Deposit"),
};

// Makes one cell 3000 dxa (twentieths of a point) wide. Heading cells also get a solid shading
// fill and bold text.
QString tableCell(const QString &text, bool heading)
{
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/>%1</w:tcPr>%2</w:tc>")
        .arg(heading ? QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"DCE3EC\"/>") : QString(),
             paragraph(run(text, heading ? QStringLiteral("<w:b/>") : QString())));
}

QString rentTable()
{
    // One border definition is shared by all six table edges through the %1 placeholders, so
    // changing the weight or colour here changes every border.
    const QString border = QStringLiteral("w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"7A8696\"");
    QString table = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/><w:tblBorders>"
                                   "<w:top %1/><w:left %1/><w:bottom %1/><w:right %1/><w:insideH %1/>"
                                   "<w:insideV %1/></w:tblBorders></w:tblPr>")
                        .arg(border);
    // The first row is the header: index 0 is what turns on shading and bold in tableCell. Three
    // columns of 3000 dxa add up to the 9000 dxa table width declared above.
    const QList<QStringList> rows {
        {QStringLiteral("Period"), QStringLiteral("Monthly rent"), QStringLiteral("Due")},
        {QStringLiteral("Year one"), QStringLiteral("€ 1,450.00"), QStringLiteral("1st of the month")},
        {QStringLiteral("Year two"), QStringLiteral("€ 1,495.00"), QStringLiteral("1st of the month")},
    };
    for (qsizetype index = 0; index < rows.size(); ++index) {
        table += QStringLiteral("<w:tr>");
        for (const QString &cell : rows.at(index))
            table += tableCell(cell, index == 0);
        table += QStringLiteral("</w:tr>");
    }
    return table + QStringLiteral("</w:tbl>");
}

QByteArray documentXml(int clauses, const QString &tag)
{
    QString body;
    // An empty tag leaves the title without a trailing space.
    const QString title = tag.isEmpty() ? QStringLiteral("RESIDENTIAL LEASE AGREEMENT")
                                        : QStringLiteral("RESIDENTIAL LEASE AGREEMENT ") + tag;
    // w:sz is in half-points, so the title is 16-point bold, centred, with space after it.
    body += paragraph(run(title, QStringLiteral("<w:b/><w:sz w:val=\"32\"/>")),
                      QStringLiteral("<w:jc w:val=\"center\"/><w:spacing w:after=\"240\"/>"));
    body += paragraph(run(QStringLiteral("between Harbour Properties Ltd (the Landlord) and Anna Berg (the Tenant), "
                                         "for the flat at 14 Quay Street, second floor."),
                          QStringLiteral("<w:i/>")),
                      QStringLiteral("<w:jc w:val=\"center\"/><w:spacing w:after=\"360\"/>"));
    for (int clause = 0; clause < clauses; ++clause) {
        // Heading numbers count from 1 while the title index wraps. keepNext keeps each heading on
        // the same page as the prose that follows it.
        body += paragraph(run(QStringLiteral("%1. %2").arg(clause + 1).arg(clauseTitles.at(clause % clauseTitles.size())),
                              QStringLiteral("<w:b/><w:color w:val=\"1F3A5F\"/><w:sz w:val=\"26\"/>")),
                          QStringLiteral("<w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/>"));
        QString prose;
        // Each clause gets six sentences starting at its own index: clause 2 takes sentences 2, 3,
        // 4, 5, 0, 1. Neighbouring clauses read differently but use the same text, and trimmed
        // drops the last added space.
        for (int sentence = 0; sentence < 6; ++sentence)
            prose += sentences.at((clause + sentence) % sentences.size()) + u' ';
        body += paragraph(run(prose.trimmed()), QStringLiteral("<w:jc w:val=\"both\"/>"));
        // The rent table follows only the first clause's prose.
        if (clause == 0)
            body += rentTable();
    }
    body += paragraph(run(QStringLiteral("Signed for the Landlord ______________________   Signed by the Tenant "
                                         "______________________")),
                      QStringLiteral("<w:spacing w:before=\"480\"/>"));
    // The closing sectPr sets a 12240 by 15840 twip page, which is US Letter at 1440 twips per
    // inch, with one-inch margins on every side.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body>")
            + body
            + QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                             "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>"))
        .toUtf8();
}

}

bool PreviewDocxWriter::writeLease(const QString &path, int clauses, const QString &tag)
{
    // Content-types part: it maps .rels and .xml by extension and gives document.xml the main
    // WordprocessingML type, which is what marks the package as a Word document.
    const QByteArray contentTypes(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
    // Package relationship rId1 points at word/document.xml as the office document, the entry a
    // reader follows to find the body.
    const QByteArray relationships(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    // All three parts are stored deflated. Their paths in the archive must match the PartName and
    // Target named above.
    const QByteArray archive = ZipTestArchive::build({
        ZipTestArchive::deflated("[Content_Types].xml", contentTypes),
        ZipTestArchive::deflated("_rels/.rels", relationships),
        ZipTestArchive::deflated("word/document.xml", documentXml(clauses, tag)),
    });
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Succeeds only if every byte of the archive was written; a short or failed write gives false.
    return file.write(archive) == archive.size();
}
