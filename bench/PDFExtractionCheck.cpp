// Checks the PDF extractor against reference tools by hand (not part of the test run):
//
//   marovi-pdf-check compare [--worker EXECUTABLE] FILE.pdf...
//       the words of every page's text layer, compared with pdftotext (poppler-utils) on
//       the same file, after white space is normalised; one line per file, then a total.
//       With --worker, every file goes through that extraction worker executable, as the
//       application sends it, instead of the extractor in this process.
//   marovi-pdf-check ocr-accuracy [--worker EXECUTABLE]
//       a page of known text drawn at 300 dpi, put into a PDF without a text layer and
//       read back through the extractor's OCR; prints the share of words recognised.
//       With --worker, also through that worker executable in deep mode.
//   marovi-pdf-check worker-memory EXECUTABLE FILE.pdf
//       extracts the file through the worker executable and prints the worker's peak
//       resident memory.
#include "Extractors/ExtractionWorker.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Extractors/TextRecognizer.h"
#include "Model/ExtractedDocument.h"
#include "ScannedTextPage.h"
#include "WordAccuracy.h"
#include "Support/CancellationToken.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace {

using WordAccuracy::bareWords;
using WordAccuracy::matchedWords;
using WordAccuracy::words;

// Returns one fixed folder under the system temporary path, used both by the extractor that
// compare builds in this process and by every worker launch, and nothing here removes it between
// runs.
QString checkpointRoot()
{
    return QDir::tempPath() + QStringLiteral("/marovi-pdf-check");
}

// QCoro::waitFor never returns from a task that throws, so the failure travels beside the
// result.
QCoro::Task<std::optional<ExtractedDocument>> extractCatching(QString worker, QString file, bool deep,
                                                              std::exception_ptr *failure)
{
    // Deep mode is asked for only by ocr-accuracy; compare and worker-memory pass false.
    ExtractionWorker::LaunchOptions options;
    options.deep = deep;
    options.checkpointRoot = checkpointRoot();
    options.executable = std::move(worker);
    try {
        // Both starting the extraction and awaiting it sit inside the try, so a throw from either
        // ends up in failure rather than escaping the task.
        auto extraction = ExtractionWorker::extract(std::move(file), std::move(options), CancellationToken());
        co_return co_await extraction;
    } catch (...) {
        *failure = std::current_exception();
    }
    // Reached only through the catch, so a nullopt result always comes with failure set.
    co_return std::nullopt;
}

// Blocks in a nested event loop until the worker's task ends, then rethrows any captured failure
// so callers see it as an ordinary exception.
ExtractedDocument extractThroughWorker(const QString &worker, const QString &file, bool deep)
{
    std::exception_ptr failure;
    std::optional<ExtractedDocument> document = QCoro::waitFor(extractCatching(worker, file, deep, &failure));
    if (failure)
        std::rethrow_exception(failure);
    // Whenever failure is empty the task returned the document, so the optional holds a value
    // here.
    return std::move(*document);
}

// Takes "--worker EXECUTABLE" off the front of arguments.
std::optional<QString> takeWorkerOption(QStringList &arguments)
{
    // Needs the flag and its value; a lone "--worker" is left in place and then read as a file
    // name, e.g. ["--worker", "w", "a.pdf"] returns "w" and leaves ["a.pdf"].
    if (arguments.size() < 2 || arguments.first() != QStringLiteral("--worker"))
        return std::nullopt;
    const QString worker = arguments.at(1);
    arguments.remove(0, 2);
    return worker;
}

int compare(QStringList files)
{
    int identical = 0;
    // The option is removed before the loop, so files, and the totals at the end, count only the
    // PDFs.
    const std::optional<QString> worker = takeWorkerOption(files);
    // Built once and reused for every file when no worker is given.
    const PDFDocumentExtractor extractor(0, true, checkpointRoot());
    for (const QString &file : files) {
        QProcess pdftotext;
        // "-" sends pdftotext's text to standard output; with no timeout the wait lasts until it
        // exits, and if it cannot run its output is empty, giving an empty reference list.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file,
                                                      QStringLiteral("-")});
        pdftotext.waitForFinished(-1);
        const QStringList reference = words(QString::fromUtf8(pdftotext.readAllStandardOutput()));
        QStringList ours;
        try {
            // The worker is handed an absolute path, so it does not depend on this process's
            // current directory.
            ours = words(worker ? extractThroughWorker(*worker, QFileInfo(file).absoluteFilePath(), false).text
                                : extractor.extract(file, CancellationToken()).text);
        } catch (const std::exception &error) {
            // A failed file is reported and skipped; it never counts as identical, so the exit
            // status becomes 1.
            std::printf("ERROR  %s: %s\n", qPrintable(file), error.what());
            continue;
        }
        // Index of the first unequal word; when one list is a prefix of the other it stops at the
        // shorter length, e.g. ours [a, b, c] against [a, b] gives 2, and value() prints "c"
        // against an empty string.
        qsizetype firstDifference = 0;
        while (firstDifference < std::min(ours.size(), reference.size())
               && ours.at(firstDifference) == reference.at(firstDifference))
            ++firstDifference;
        // Needs equal lengths as well as equal words, which the prefix scan alone does not check.
        const bool same = ours == reference;
        identical += same ? 1 : 0;
        std::printf("%s  %6lld words (pdftotext %6lld)  %s", same ? "SAME " : "DIFF ", qlonglong(ours.size()),
                    qlonglong(reference.size()), qPrintable(file));
        if (!same)
            std::printf("  first difference at word %lld: \"%s\" vs \"%s\"", qlonglong(firstDifference),
                        qPrintable(ours.value(firstDifference)), qPrintable(reference.value(firstDifference)));
        std::printf("\n");
    }
    std::printf("%d of %lld files word for word identical to pdftotext\n", identical, qlonglong(files.size()));
    // Zero only when every file matched; "compare --worker W" with no files prints 0 of 0 and
    // returns 0.
    return identical == files.size() ? 0 : 1;
}

// Its bare words are the reference list that each recognition route is scored against.
const QString knownText = QStringLiteral(
    "MEMORANDUM OF UNDERSTANDING\n\n"
    "This memorandum records the terms on which the parties intend to settle the dispute concerning the "
    "commercial lease of the premises at 41 Harbour Street. The landlord agrees to accept the sum of 18,750 "
    "dollars in full satisfaction of the arrears claimed for the period from January to August, payable in "
    "three equal instalments on the first business day of each month, beginning in October.\n\n"
    "The tenant will vacate the premises no later than December 31 and will return all keys, access cards "
    "and parking permits to the managing agent. The landlord will release the security deposit within "
    "fourteen days after the final inspection, less the reasonable cost of repairing any damage beyond "
    "ordinary wear and tear, as documented in the inspection report.\n\n"
    "Each party shall bear its own legal costs. Neither party admits liability, and this memorandum may not "
    "be used as evidence in any proceeding except one to enforce its terms. The parties will instruct their "
    "counsel to prepare a formal settlement agreement and a consent order for filing with the court within "
    "thirty days. Until that agreement is signed, the pending motion for summary judgment is adjourned "
    "without a date, and all deadlines under the scheduling order are suspended by consent.\n\n"
    "Signed at Springfield on the ninth day of September by the authorised representatives of both parties.");

int ocrAccuracy(QStringList arguments)
{
    const std::optional<QString> worker = takeWorkerOption(arguments);
    const struct {
        const char *family;
        qreal pointSize;
    } typefaces[] = {{"DejaVu Serif", 12}, {"DejaVu Sans", 10}, {"DejaVu Serif", 9}};
    // Computed once, since every typeface renders the same text.
    const QStringList reference = bareWords(knownText);
    // The PDFs and the extractor's checkpoint folder live here and go with it when the function
    // returns.
    QTemporaryDir folder;
    // One recognizer serves all three typefaces.
    TextRecognizer recognizer(true);
    for (const auto &typeface : typefaces) {
        // Family and point size in the name give each typeface a file of its own.
        const QString pdf = folder.filePath(QStringLiteral("scan-%1-%2.pdf").arg(typeface.family).arg(typeface.pointSize));
        const QImage page
            = ScannedTextPage::render(knownText, QSizeF(8.5, 11), 300, typeface.pointSize, QString::fromLatin1(typeface.family));
        if (!ScannedTextPage::writePDF(pdf, {page})) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(pdf));
            return 1;
        }
        // A new extractor for each typeface, with its checkpoints under the temporary folder.
        const PDFDocumentExtractor extractor(1, true, folder.filePath(QStringLiteral("OCRCheckpoints")));
        const QStringList throughPDF = bareWords(extractor.extract(pdf, CancellationToken()).text);
        // The same rendered image, straight to the recognizer without the PDF, so losses from the
        // PDF round trip can be told apart from recognition errors.
        const QStringList fromImage = bareWords(recognizer.recognize(page));
        const auto report = [&](const char *route, const QStringList &found) {
            const qsizetype matched = matchedWords(reference, found);
            // The percentage divides by the reference count, never empty here; the recognised
            // count is printed too, so extra words show even where the match rate is high.
            std::printf("%s %g pt, %s: %lld of %lld words right (%.2f%%), %lld words recognised\n", typeface.family,
                        typeface.pointSize, route, qlonglong(matched), qlonglong(reference.size()),
                        100.0 * double(matched) / double(reference.size()), qlonglong(found.size()));
        };
        report("PDF page through the extractor", throughPDF);
        report("300 dpi image straight to Tesseract", fromImage);
        if (worker)
            report("PDF page through the worker, deep", bareWords(extractThroughWorker(*worker, pdf, true).text));
    }
    return 0;
}

int workerMemory(const QString &worker, const QString &file)
{
    const ExtractedDocument document = extractThroughWorker(worker, file, false);
    // The launcher has reaped its worker, the only child this process ever had.
    rusage usage {};
    // RUSAGE_CHILDREN covers only children that have been waited for, which is why the worker must
    // be reaped before this call.
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%s: %lld pages, %lld characters; worker peak resident memory %.1f MB\n", qPrintable(file),
                qlonglong(document.pageMap ? document.pageMap->totalPages : 0), qlonglong(document.text.size()),
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}

}

int main(int argc, char **argv)
{
    // Must be set before the application is built, so that it starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Limits OpenMP to one thread in this process and in workers that inherit its environment.
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication application(argc, argv);
    // Drops the program name.
    const QStringList arguments = application.arguments().mid(1);
    // compare needs at least one further argument; a bare "compare" falls through to the usage
    // line.
    if (arguments.value(0) == QStringLiteral("compare") && arguments.size() > 1)
        return compare(arguments.mid(1));
    if (arguments.value(0) == QStringLiteral("ocr-accuracy"))
        return ocrAccuracy(arguments.mid(1));
    if (arguments.value(0) == QStringLiteral("worker-memory") && arguments.size() == 3)
        return workerMemory(arguments.at(1), arguments.at(2));
    std::fprintf(stderr,
                 "usage: %s compare [--worker EXECUTABLE] FILE.pdf... | ocr-accuracy [--worker EXECUTABLE]"
                 " | worker-memory EXECUTABLE FILE.pdf\n",
                 argv[0]);
    // Status 2 marks a usage error, apart from the 1 of a failed check.
    return 2;
}
