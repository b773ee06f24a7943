/*
 * Registers the quick preview window in light and dark, once over a three-page PDF and once over a
 * plain-text note. Both files are written into one temporary directory held as a function-local
 * static, and each is made only when missing. quickPreview() sets the look, shows the file with
 * its highlight terms and query, and then pumps events until the viewer has finished loading and
 * searching.
 */
#include "UiTour/UiTour.h"

#include "App/Preview/QuickPreviewWindow.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "PreviewPdfWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QTemporaryDir &fileDirectory()
{
    static const QTemporaryDir directory;
    return directory;
}

// Three pages of lease prose under a title.
QString leasePdf()
{
    const QString path = fileDirectory().filePath(QStringLiteral("Lease agreement 2024.pdf"));
    if (QFile::exists(path))
        return path;
    // Three generated pages; the first page's first line becomes a title and its second line is
    // blanked.
    QList<PreviewPdfPage> pages = PreviewPdfWriter::prosePages(3, 40, 7);
    pages[0].lines[0] = QStringLiteral("LEASE AGREEMENT");
    pages[0].lines[1].clear();
    PreviewPdfWriter::write(path, pages);
    return path;
}

QString meetingNotes()
{
    const QString path = fileDirectory().filePath(QStringLiteral("Meeting notes.txt"));
    QFile file(path);
    // Writes only when the file is missing and can be opened. An existing file is left untouched,
    // and the path is returned either way.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write("Meeting notes, 4 March\n\n"
                   "Present: Anna, Jonas, Priya\n\n"
                   "1. The lease of the office ends in June. Jonas asks the landlord whether the lease can be "
                   "renewed for two more years at the same rent.\n"
                   "2. The budget for the move is on hold until the landlord answers.\n"
                   "3. Priya collects quotes from three removal firms, in case the lease is not renewed.\n\n"
                   "Next meeting: 18 March.\n");
    }
    return path;
}

std::unique_ptr<QWidget> quickPreview(const UiTourContext &context, const QString &appearance, const QString &path,
                                      const QStringList &terms, const QString &query)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<QuickPreviewWindow>();
    window->resize(820, 860);
    window->showFile(path, terms, query);
    // The viewer is looked up on every check. A PDF viewer must have its document and be done
    // reading and searching. A text viewer needs the window to stop loading and the viewer to stop
    // searching. Any other viewer, or none, keeps the wait going until the minute is up.
    const bool settled = QTest::qWaitFor(
        [&] {
            if (auto *pdf = qobject_cast<SearchablePdfPreview *>(window->viewer()))
                return pdf->hasDocument() && !pdf->isReadingTexts() && !pdf->isSearching();
            auto *text = qobject_cast<SearchableTextPreview *>(window->viewer());
            return !window->isLoading() && text && !text->isSearching();
        },
        60'000);
    // On time-out the window is still returned, drawn in whatever state it has reached.
    if (!settled)
        qWarning("Quick Preview of %s still loading after a minute; drawn as it stands", qPrintable(path));
    return window;
}

}

void registerQuickPreviewStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("quick-preview"), QStringLiteral("pdf-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return quickPreview(context, appearance, leasePdf(),
                                         {QStringLiteral("lease"), QStringLiteral("tenant")}, QStringLiteral("lease"));
                 });
        tour.add(QStringLiteral("quick-preview"), QStringLiteral("text-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return quickPreview(context, appearance, meetingNotes(),
                                         {QStringLiteral("lease"), QStringLiteral("landlord")}, QStringLiteral("lease"));
                 });
    }
}
