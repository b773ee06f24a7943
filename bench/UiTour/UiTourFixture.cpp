/*
 * Builds the tour's data folder: an SQLite index with one root, written entirely as upsert
 * operations. The first three operations are real, byte-identical PDF copies that share one
 * verified SHA-256 digest. The next two are files whose extraction failed, and generated documents
 * fill the rest up to documentCount. The kinds and sentences tables supply generated names and
 * text. record fills the fields every document shares, and pageLines wraps text for the generated
 * PDF pages. All operations go to the store in slices only after every one has been built.
 */
#include "UiTour/UiTourFixture.h"

#include "PreviewPdfWriter.h"

#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/Sha256.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <array>
#include <stdexcept>

namespace {

// Operations are applied in slices of this size: 450 operations make 23 calls to store.apply, the
// last holding 10.
constexpr int batchSize = 20;

// extension serves both as the file-name suffix and the file type, folder is the subfolder under
// the root, and name is the file's stem.
struct Kind {
    const char *extension;
    const char *folder;
    const char *name;
};

// A kind is picked by index % 9. For example, index 5 gives "Reading list 005.md" in Notes, and
// index 9 gives a PDF in Reports.
constexpr std::array<Kind, 9> kinds {{
    {"pdf", "Reports", "Quarterly report"},
    {"docx", "Letters", "Letter to the landlord"},
    {"xlsx", "Finance", "Budget"},
    {"pptx", "Talks", "Project review"},
    {"txt", "Notes", "Meeting notes"},
    {"md", "Notes", "Reading list"},
    {"html", "Web", "Saved article"},
    {"py", "Code", "import_invoices"},
    {"rtf", "Letters", "Cover letter"},
}};

// text(index) draws on these eight sentences.
const std::array<const char *, 8> sentences {
    "The report covers the invoices of the northern office and the lease of the warehouse.",
    "Please find attached the signed contract together with the schedule of payments.",
    "Revenue grew in the third quarter while travel costs stayed below the budget.",
    "The committee agreed to review the archive before the end of the year.",
    "A short summary of the findings follows, with the open questions at the end.",
    "Every report of this project is kept in the shared folder for the audit.",
    "The landlord confirmed the repairs to the heating before the winter.",
    "Minutes of the meeting, with the decisions and the people who will act on them.",
};

// Fills the fields common to every document. The path is root/folder/fileName, fileType is the
// upper-cased type, and parserVersion uses it as given, so "pdf" gives "PDF" and "pdf-v1".
// fileIdentifier is 2,000,000 + index and the fingerprint is "tour-<index>", so they stay unique
// only while each index is used once. Last indexed and last seen both equal modifiedAt.
DocumentRecord record(const QString &root, const QString &folder, const QString &fileName, const QString &type,
                      qint64 size, double modifiedAt, int index)
{
    DocumentRecord document;
    document.rootPath = root;
    document.path = root + u'/' + folder + u'/' + fileName;
    document.fileName = fileName;
    document.fileType = type.toUpper();
    document.volumeIdentifier = QStringLiteral("ui-tour-volume");
    document.fileIdentifier = QString::number(2'000'000 + index);
    document.size = size;
    document.modifiedAt = modifiedAt;
    document.fingerprint = QStringLiteral("tour-%1").arg(index);
    document.parserVersion = type + QStringLiteral("-v1");
    document.lastIndexedAt = modifiedAt;
    document.lastSeenAt = modifiedAt;
    return document;
}

QString text(int index)
{
    QString result;
    // Sentence picks step by 3 modulo 8, so the six picks are always distinct. For example, index
    // 5 takes sentences 5, 0, 3, 6, 1 and 4.
    for (int sentence = 0; sentence < 6; ++sentence)
        result += QString::fromLatin1(sentences.at((index + sentence * 3) % sentences.size())) + u' ';
    // trimmed() removes the space left after the last sentence.
    return result.trimmed();
}

// The text as the lines of one page, about ninety characters to a line.
QStringList pageLines(const QString &text)
{
    // The list starts with one empty line, so last() always exists. Empty text yields a single
    // empty line.
    QStringList lines {QString()};
    for (const QString &word : text.split(u' ')) {
        // A new line starts only when a space and the word would take a non-empty line past 90
        // characters. A word longer than 90 characters still goes alone on the empty line that
        // follows.
        if (!lines.last().isEmpty() && lines.last().size() + 1 + word.size() > 90)
            lines.append(QString());
        lines.last() += (lines.last().isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return lines;
}

}

UiTourFixture UiTourFixture::build(const QString &dataDirectory)
{
    UiTourFixture fixture;
    fixture.dataDirectory = dataDirectory;
    fixture.rootPath = QDir(dataDirectory).filePath(QStringLiteral("Documents"));
    fixture.databasePath = QDir(dataDirectory).filePath(QStringLiteral("veltora.sqlite3"));
    const QString &databasePath = fixture.databasePath;
    // Throws before creating any folder or store. main catches the exception and reports it.
    if (QFile::exists(databasePath))
        throw std::runtime_error((databasePath + QStringLiteral(" already exists")).toStdString());
    QDir().mkpath(fixture.rootPath);

    // Whole seconds since the epoch; every modification time below is an offset back from this
    // moment.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    SQLiteIndexStore store(databasePath, false);
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = fixture.rootPath;
    root.lastScanAt = now;
    // The indexed root is stored before any document under its path.
    store.upsertRoot(root);

    QList<IndexPersistenceOperation> operations;
    // Three copies of one PDF, as real files with one digest.
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n% Marovi tour: one scanned contract in three places\n%%EOF\n");
    // The digest is taken from the same bytes written to every copy, so each file on disk matches
    // its verified content.
    Sha256 hash;
    hash.update(pdf.constData(), std::size_t(pdf.size()));
    const QString digest = hash.hexDigest();
    fixture.identicalDigest = digest;
    const QStringList copyFolders {QStringLiteral("Contracts"), QStringLiteral("Archive/2023"),
                                   QStringLiteral("Downloads")};
    for (qsizetype copy = 0; copy < copyFolders.size(); ++copy) {
        const QString fileName = QStringLiteral("Signed lease agreement.pdf");
        // Copies 0, 1 and 2 are dated one, two and three days back (86,400 s a day).
        const double modifiedAt = now - 86400.0 * double(copy + 1);
        IndexedDocumentMutation mutation;
        mutation.document = record(fixture.rootPath, copyFolders.at(copy), fileName, QStringLiteral("pdf"), pdf.size(),
                                   modifiedAt, int(copy));
        QDir().mkpath(QFileInfo(mutation.document.path).path());
        QFile file(mutation.document.path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
        fixture.identicalPDFs << mutation.document.path;
        mutation.text = QStringLiteral("Signed lease agreement for the warehouse. This report of the lease is final.");
        mutation.pendingDeepOCR = false;
        VerifiedFileContent content;
        content.digest = digest;
        // The verified revision repeats the record's size and its modification time truncated to
        // whole seconds.
        content.revision.file.size = pdf.size();
        content.revision.file.modifiedSeconds = qint64(modifiedAt);
        mutation.verifiedContent = content;
        operations.append(IndexPersistenceOperation::upsert(std::move(mutation)));
    }
    // Two files the extractors could not read.
    const struct {
        const char *folder;
        const char *fileName;
        const char *type;
        const char *error;
    } failures[] = {
        {"Scans", "Damaged scan.pdf", "pdf", "The PDF file is damaged and could not be opened."},
        {"Letters", "Locked letter.docx", "docx", "The document is protected with a password."},
    };
    // Indices continue from 3, so the failures take 3 and 4 and the generated documents start at
    // 5, keeping identifiers and fingerprints unique.
    int index = int(copyFolders.size());
    for (const auto &failure : failures) {
        IndexedDocumentMutation mutation;
        mutation.document = record(fixture.rootPath, QString::fromUtf8(failure.folder), QString::fromUtf8(failure.fileName),
                                   QString::fromLatin1(failure.type), 48'000, now - 3600.0 * index, index);
        mutation.document.extractionStatus = ExtractionStatus::failed;
        mutation.document.errorMessage = QString::fromUtf8(failure.error);
        operations.append(IndexPersistenceOperation::upsert(std::move(mutation)));
        ++index;
    }
    // The rest, every one mentioning a report, so one word finds them all.
    for (; index < documentCount; ++index) {
        const Kind &kind = kinds.at(std::size_t(index) % kinds.size());
        const QString fileName = QStringLiteral("%1 %2.%3")
                                     .arg(QString::fromLatin1(kind.name))
                                     .arg(index, 3, 10, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(kind.extension));
        IndexedDocumentMutation mutation;
        mutation.text = text(index);
        mutation.document = record(fixture.rootPath, QString::fromLatin1(kind.folder), fileName,
                                   QString::fromLatin1(kind.extension), 2'000 + 37 * index,
                                   now - 3600.0 * 7 * index, index);
        // The PDFs are real files of their text, so that a window that selects one shows its
        // page as a person would see it.
        if (QByteArray(kind.extension) == "pdf") {
            QDir().mkpath(QFileInfo(mutation.document.path).path());
            if (PreviewPdfWriter::write(mutation.document.path, {{pageLines(mutation.text)}}))
                mutation.document.size = QFileInfo(mutation.document.path).size();
        }
        mutation.pendingDeepOCR = false;
        operations.append(IndexPersistenceOperation::upsert(std::move(mutation)));
    }
    for (qsizetype first = 0; first < operations.size(); first += batchSize)
        store.apply(operations.mid(first, batchSize));
    // Counts every operation: 3 copies, 2 failures and 445 generated documents make 450.
    fixture.documents = int(operations.size());
    return fixture;
}

// Logs five lines: two at the default level, then one each at success, warning and error.
void UiTourFixture::logConsoleLines(DebugConsole &console)
{
    console.log(QStringLiteral("Opening folder picker"));
    console.log(QStringLiteral("Selected folder: /home/sam/Documents"));
    console.log(QStringLiteral("Indexed 450 files in 3.2 s"), DebugLogLevel::success);
    console.log(QStringLiteral("Folder picker cancelled"), DebugLogLevel::warning);
    console.log(QStringLiteral("Extraction failed: Damaged scan.pdf: The PDF file is damaged and could not be opened."),
                DebugLogLevel::error);
}
