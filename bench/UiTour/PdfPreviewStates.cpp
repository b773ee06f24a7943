/*
 * Registers PDF preview states. Each opens a generated PDF in the searchable preview and waits
 * until the document is loaded, its text read and the search done. The go-to-page states then
 * issue a passage jump. The PDFs are written lazily into one temporary directory held as a
 * function-local static, so each file is made at most once per run and reused by every state that
 * asks for it. A PdfState carries the path, query, highlight terms, zoom and optional passage
 * page, and pdfPreview turns it into the preview's input.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Preview/SearchablePdfPreview.h"
#include "PreviewPdfWriter.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The tour's PDFs, written once and kept until the tour ends.
const QTemporaryDir &pdfDirectory()
{
    // A function-local static is created on first use and destroyed at program exit, which removes
    // the directory and the files in it.
    static const QTemporaryDir directory;
    return directory;
}

// Five pages of a lease; "lease" begins a word twice on page 3 and nowhere else.
QString leasePdf()
{
    const QString path = pdfDirectory().filePath(QStringLiteral("lease.pdf"));
    // An existing file is returned as is, so only the first state that asks for it writes it.
    if (QFile::exists(path))
        return path;
    QList<PreviewPdfPage> pages = PreviewPdfWriter::prosePages(5, 40, 11);
    // Every "lease" in the generated prose is replaced first, so the only occurrences left are the
    // ones written onto the third page below.
    for (PreviewPdfPage &page : pages) {
        for (QString &line : page.lines)
            line.replace(QStringLiteral("lease"), QStringLiteral("contract"));
    }
    // Index 2 is the third page. The generated page must have at least eight lines for these
    // indices.
    pages[2].lines[0] = QStringLiteral("SECTION 3. RENEWAL OF THE LEASE");
    pages[2].lines[1].clear();
    pages[2].lines[6] = QStringLiteral("The tenant may renew this lease for a further term of twelve months by notice");
    pages[2].lines[7] = QStringLiteral("in writing to the landlord no later than sixty days before the term ends.");
    PreviewPdfWriter::write(path, pages);
    return path;
}

QString scannedPdf()
{
    const QString path = pdfDirectory().filePath(QStringLiteral("scanned.pdf"));
    if (!QFile::exists(path))
        PreviewPdfWriter::write(path, {{{}, true}, {{}, true}});
    return path;
}

struct PdfState {
    QString path;
    QString query;
    QStringList terms;
    double zoom = 1.0;
    std::optional<qint64> passagePage;
};

std::unique_ptr<QWidget> pdfPreview(const UiTourContext &context, const QString &appearance, QSize size,
                                    const PdfState &state)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("PDF preview"), size, VeltoraColors::tableBackground);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    // The preview's callback is given an empty lambda, so whatever it reports is ignored.
    auto *preview = new SearchablePdfPreview([](qint64, std::optional<qint64>, bool) {});
    layout->addWidget(preview);
    SearchablePdfPreviewInput input;
    input.path = state.path;
    input.searchQuery = state.query;
    input.highlightTerms = state.terms;
    input.zoomLevel = state.zoom;
    input.indexedPassagePage = state.passagePage;
    // The matched passage is set only when a passage page is given; otherwise it stays empty.
    input.matchedPassage = state.passagePage ? QStringLiteral("renew this lease") : QString();
    preview->setInput(input);
    // Pumps events for up to 60 000 ms until the document is open and neither text reading nor
    // searching is running. On time-out only a warning is printed and the window is still
    // returned.
    if (!QTest::qWaitFor([preview] { return preview->hasDocument() && !preview->isReadingTexts() &&
                                            !preview->isSearching(); },
                         60'000))
        qWarning("The PDF preview did not read and search its document within a minute.");
    if (state.passagePage) {
        // The jump the excerpt's "Go to page 3" asks for.
        ++input.passageCommandVersion;
        preview->setInput(input);
    }
    return window;
}

}

void registerPdfPreviewStates(UiTour &tour)
{
    // Shared go-to-page state: query "lease", two highlight terms, zoom 1.0 and passage page 3.
    // Its path is left empty and filled inside each lambda, so the PDF is written only when a
    // state is built, not at registration.
    const PdfState goToPage {{}, QStringLiteral("lease"), {QStringLiteral("tenant"), QStringLiteral("renew")}, 1.0, 3};
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("pdf-preview"), QStringLiteral("go-to-page-3-") + appearance,
                 [appearance, goToPage](const UiTourContext &context) {
                     PdfState state = goToPage;
                     state.path = leasePdf();
                     return pdfPreview(context, appearance, QSize(760, 820), state);
                 });
    }
    tour.add(QStringLiteral("pdf-preview"), QStringLiteral("go-to-page-3-narrow"), [goToPage](const UiTourContext &context) {
        PdfState state = goToPage;
        state.path = leasePdf();
        return pdfPreview(context, QStringLiteral("light"), QSize(420, 600), state);
    });
    tour.add(QStringLiteral("pdf-preview"), QStringLiteral("image-only"), [](const UiTourContext &context) {
        return pdfPreview(context, QStringLiteral("dark"), QSize(760, 820), {scannedPdf(), QStringLiteral("lease"), {}, 1.0, std::nullopt});
    });
    tour.add(QStringLiteral("pdf-preview"), QStringLiteral("zoom-120"), [](const UiTourContext &context) {
        return pdfPreview(context, QStringLiteral("light"), QSize(760, 820),
                          {leasePdf(), QStringLiteral("rent"), {QStringLiteral("deposit")}, 1.2, std::nullopt});
    });
}
