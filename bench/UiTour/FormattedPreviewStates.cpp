/*
 * Registers the preview pane in its formatted states: docx, wpd, pptx and olk15Message pages,
 * pages still being prepared, and the fallbacks when no converter, sandbox or OpenGL is available.
 * Sample files are made or copied once into a temporary directory that lives as long as the
 * process. Each state builds a shown window and loads one search result into the pane through a
 * coroutine that supplies fixed text. It then runs the event loop until the load ends and the
 * viewer reaches the expected state, or until the waits run out. Gates and availability overrides
 * wrap that build and are released afterwards.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Preview/ConverterUnavailableError.h"
#include "App/Preview/EmailPreviewView.h"
#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/FormattedDocumentPreview.h"
#include "App/Preview/PresentationPreviewView.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "App/Preview/WebPreviewAvailability.h"
#include "PreviewDocxWriter.h"
#include "Support/CoroutineWaitList.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A converter's first start on a machine takes its time; the tour waits for it.
constexpr int conversionWaitMs = 180'000;

const QTemporaryDir &documentDirectory()
{
    // A function-local static, created on the first call and removed with its contents when the
    // program ends, so every sample below shares one directory.
    static const QTemporaryDir directory;
    return directory;
}

QString leaseDocx()
{
    const QString path = documentDirectory().filePath(QStringLiteral("Residential lease 2024.docx"));
    // Written only when missing, so later states reuse the file the first state wrote.
    if (!QFile::exists(path))
        PreviewDocxWriter::writeLease(path, 5);
    return path;
}

// A copy of one of the tests' small documents under name.
QString fixture(const QString &relative, const QString &name)
{
    const QString path = documentDirectory().filePath(name);
    if (!QFile::exists(path))
        QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/") + relative, path);
    return path;
}

QString brokenDeck()
{
    const QString path = documentDirectory().filePath(QStringLiteral("Quarterly review.pptx"));
    QFile file(path);
    // Written only when the file is absent and opens. The explicit length of 16 keeps the embedded
    // null bytes, which a plain C-string constructor would stop at.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(QByteArray("PK\x03\x04\0\0not a deck", 16));
    return path;
}

// An Outlook message as a copied profile holds it: its file in the profile's Messages tree
// (a binary head, the HTML body in UTF-16LE) and its row in the profile's Outlook.sqlite.
QString outlookMessage()
{
    const QString data = documentDirectory().filePath(QStringLiteral("Main Profile/Data"));
    const QString relative = QStringLiteral("Messages/0T/0B/Re Lease renewal.olk15Message");
    const QString path = QDir(data).filePath(relative);
    // The message file serves as the marker. Once it exists, the database step is skipped too, so
    // the row is inserted at most once.
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString body = QStringLiteral(
        "<html><head></head><body style=\"font-family: Calibri, sans-serif; font-size: 11pt\">"
        "<p>Dear Anna,</p><p>Thank you for your notice. We are glad to renew the lease of the flat at 14 Quay Street "
        "for two more years at the rent we discussed; the new lease is attached for your signature.</p>"
        "<p><img src=\"https://tracker.example.com/open.gif?id=4411\" width=\"1\" height=\"1\">"
        "<img src=\"https://harbour-properties.example.com/logo.png\" alt=\"Harbour Properties logo\" width=\"180\" "
        "height=\"60\"></p><p>Kind regards,<br>Jonas Weber<br>Harbour Properties Ltd</p>"
        "<blockquote style=\"border-left: 2px solid #9aa5b1; margin-left: 4px; padding-left: 10px; color: #555\">"
        "<p><b>From:</b> Anna Berg<br><b>Sent:</b> 2 March 2024</p><p>I would like to renew the lease for a further "
        "term, as clause 4 allows. Please let me know the rent for the new term.</p></blockquote></body></html>");
    // A head of 512 filler bytes, then each UTF-16 code unit as its low byte followed by its high
    // byte, then 64 zero bytes at the end.
    QByteArray bytes(512, '\x02');
    for (const QChar character : body) {
        bytes.append(char(character.unicode() & 0xff));
        bytes.append(char(character.unicode() >> 8));
    }
    bytes += QByteArray(64, '\0');
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    file.close();

    // Outlook.sqlite is created beside the Messages tree, with one Mail table and one row.
    sqlite3 *db = nullptr;
    if (sqlite3_open(QDir(data).filePath(QStringLiteral("Outlook.sqlite")).toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_exec(db,
                     "CREATE TABLE Mail (PathToDataFile TEXT, Message_NormalizedSubject TEXT, Message_SenderList TEXT, "
                     "Message_DisplayTo TEXT, Message_TimeSent REAL, Message_Preview TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        // Every column but the first is a literal. The data-file path is bound as parameter 1.
        sqlite3_prepare_v2(db, "INSERT INTO Mail VALUES (?, 'Lease renewal', 'Jonas Weber <jonas@harbour.example>', "
                               "'Anna Berg <anna@example.org>', 731341800, 'Thank you for your notice.');",
                           -1, &insert, nullptr);
        // The row stores the path relative to the Data directory, not the absolute path returned
        // below. SQLITE_TRANSIENT makes SQLite copy the bytes, so the local QByteArray may go away
        // afterwards.
        const QByteArray stored = relative.toUtf8();
        sqlite3_bind_text(insert, 1, stored.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
    // Runs on both paths: sqlite3_open can return a handle even when it fails, and closing a null
    // handle does nothing.
    sqlite3_close(db);
    return path;
}

const QString leaseText = QStringLiteral(
    "RESIDENTIAL LEASE AGREEMENT\n\nbetween Harbour Properties Ltd (the Landlord) and Anna Berg (the Tenant), for the "
    "flat at 14 Quay Street, second floor.\n\n1. Rent and payment\n\nThe Tenant shall pay the rent on the first day of "
    "each month by transfer to the account the Landlord names in writing. A payment received more than five days "
    "late incurs a fee of five percent of the monthly rent.\n\n2. Repairs\n\nThe Landlord keeps the roof, the outer "
    "walls and the shared heating in good repair.\n\n3. Notice\n\nEither party may end this lease with sixty days' "
    "notice in writing.");

// The pane's text source returns the state's text at once, with no extraction.
QCoro::Task<QString> storedText(QString text)
{
    co_return text;
}

// The stamp source returns the result's own modification time, so nothing on disk is read for it.
QCoro::Task<std::optional<double>> stampOf(SearchResult result)
{
    co_return result.modifiedAt;
}

// Sets the flag only after loadPreview completes. The flag is shared so that pane can poll it
// while this coroutine is still running.
QCoro::Task<void> loadInto(PreviewPaneModel *model, FileMetadataStore *store, SearchResult result, QString text,
                           std::shared_ptr<bool> loaded)
{
    co_await model->loadPreview(
        result, store, [text](SearchResult) { return storedText(text); }, nullptr, stampOf, nullptr, nullptr);
    *loaded = true;
}

// A page source that never answers: the view stays as it is while a page is made.
QCoro::Task<QString> neverReady(std::shared_ptr<CoroutineWaitList> gate)
{
    // Suspends until the gate is completed. Until then this source never returns a page.
    co_await *gate;
    co_return QString();
}

// The page that never came is given up when the window goes, so that nothing is left waiting
// for it when the tour ends.
std::unique_ptr<QWidget> releasingOnClose(std::unique_ptr<QWidget> window, std::shared_ptr<CoroutineWaitList> gate)
{
    // The gate is captured by value, which keeps it alive until the window's destroyed signal
    // completes it. Completing it resumes the waiting source, which then returns an empty string.
    QObject::connect(window.get(), &QObject::destroyed, [gate] { gate->complete(); });
    return window;
}

QCoro::Task<QString> noConverter(QString, CancellationToken)
{
    // The co_return makes this a coroutine, so the throw happens inside the task body rather than
    // as an ordinary function throw.
    throw ConverterUnavailableError::sandboxUnavailable();
    co_return QString();
}

// The state a pane must reach before its build counts as done: a loaded page, a page still being
// prepared, or a fallback after the page could not be made.
enum class Settle { page, preparing, failed };

// One state's inputs: the sample file and its type, the extracted text, the find query, the
// highlight terms, optional page sources and the settle state to wait for.
struct PaneState {
    QString path;
    QString fileType;
    QString text;
    QString findQuery;
    QStringList terms;
    PreviewPageSources sources;
    Settle settle = Settle::page;
};

// Whether the pane's viewer shows what the state is about.
bool settled(QWidget *viewer, Settle settle)
{
    // For a formatted document, failed means it fell back to extracted text. The page state also
    // needs the coordinator's page to be loaded.
    if (auto *formatted = qobject_cast<FormattedDocumentPreview *>(viewer)) {
        if (settle == Settle::preparing)
            return formatted->state() == FormattedDocumentPreview::State::preparing;
        if (settle == Settle::failed)
            return formatted->state() == FormattedDocumentPreview::State::extractedText;
        return formatted->state() == FormattedDocumentPreview::State::page && formatted->coordinator()->isPageLoaded();
    }
    if (auto *presentation = qobject_cast<PresentationPreviewView *>(viewer)) {
        // A presentation counts as failed whether it shows an error or extracted text. It counts
        // as showing pages only once its PDF viewer has a document and is neither reading texts
        // nor searching.
        if (settle == Settle::failed)
            return presentation->state() == PresentationPreviewView::State::failed
                   || presentation->state() == PresentationPreviewView::State::extractedText;
        return presentation->state() == PresentationPreviewView::State::pages
               && presentation->pdfViewer()->hasDocument() && !presentation->pdfViewer()->isReadingTexts()
               && !presentation->pdfViewer()->isSearching();
    }
    // Email views ignore the settle value here; every state waits for the page to load.
    if (auto *email = qobject_cast<EmailPreviewView *>(viewer))
        return email->coordinator().isPageLoaded();
    // Any other viewer counts as settled at once. So does a null viewer, since qobject_cast on
    // null yields null.
    return true;
}

std::unique_ptr<QWidget> pane(const UiTourContext &context, const QString &appearance, QSize size,
                              const PaneState &state)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Preview"), size, VeltoraColors::canvasBackground);
    // The store and model are children of the window and go with it. The view becomes the window's
    // child when the layout below takes it.
    auto *store = new FileMetadataStore(window.get());
    auto *model = new PreviewPaneModel(&context.console, window.get());
    auto *view = new PreviewPaneView(model, &context.console);
    // Set before the result and the load, so the load below runs with this state's sources.
    view->setPageSources(state.sources);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Shown before the page loads, as in the application: a page finds and scrolls in the
    // size it is seen at.
    window->show();
    // A window that is not exposed in time only logs a warning; the state is still built.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("The preview window was not shown.");

    SearchResult result;
    result.id = 1;
    result.path = state.path;
    result.fileName = QFileInfo(state.path).fileName();
    result.fileType = state.fileType;
    result.size = QFileInfo(state.path).size();
    result.modifiedAt = 1'717'243'200;
    // The find query reaches the view here and the model through syncFindQuery, both before the
    // result is set.
    view->setSearchQuery(state.findQuery);
    view->setHighlightTerms(state.terms);
    model->syncFindQuery(state.findQuery, true);
    view->setResult(result);
    auto loaded = std::make_shared<bool>(false);
    // Kept in a local so the task lives until pane returns. The waits below run the event loop,
    // which lets the task make progress.
    QCoro::Task<void> load = loadInto(model, store, result, state.text, loaded);
    // Waits up to 60,000 ms for the load flag, then up to conversionWaitMs (180,000 ms, three
    // minutes) for the settle state. Either timeout only warns, and the window is returned anyway.
    if (!QTest::qWaitFor([loaded] { return *loaded; }, 60'000))
        qWarning("The preview pane's load did not end within a minute.");
    if (!QTest::qWaitFor([view, &state] { return settled(view->viewer(), state.settle); }, conversionWaitMs))
        qWarning("The formatted preview did not settle within three minutes.");
    return window;
}

// As the application run as root with the engine's sandbox left on: the state is made while
// no page may show, and the tour's own switch is given back afterwards.
std::unique_ptr<QWidget> asRoot(const std::function<std::unique_ptr<QWidget>()> &show)
{
    // Saved first so the variable's earlier value can be put back after the build.
    const QByteArray sandboxSwitch = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    WebPreviewAvailability::setRunsAsRoot(true);
    // Unset so the sandbox counts as on while the root override is in force.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    std::unique_ptr<QWidget> window = show();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandboxSwitch);
    // Passing std::nullopt gives back the root answer once the window exists.
    WebPreviewAvailability::setRunsAsRoot(std::nullopt);
    return window;
}

// As the application on a display that offers no OpenGL: the state is made while the probe
// answers so, and the probe's own answer is given back afterwards.
std::unique_ptr<QWidget> withoutOpenGL(const std::function<std::unique_ptr<QWidget>()> &show)
{
    // Forced off only for the build. std::nullopt afterwards gives the probe back its own answer.
    WebPreviewAvailability::setOpenGLAvailable(false);
    std::unique_ptr<QWidget> window = show();
    WebPreviewAvailability::setOpenGLAvailable(std::nullopt);
    return window;
}

}

void registerFormattedPreviewStates(UiTour &tour)
{
    // Every state here uses 820 by 900 except the narrow docx one, which is 380 by 760.
    const QSize wide(820, 900);
    for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("word-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     // A docx page with find query rent, highlights lease and notice, and the
                     // default page sources.
                     return pane(context, appearance, wide,
                                 {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                                  {QStringLiteral("lease"), QStringLiteral("notice")}, {}, Settle::page});
                 });
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("presentation-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     return pane(context, appearance, wide,
                                 {fixture(QStringLiteral("pptx/deck.pptx"), QStringLiteral("Launch plan.pptx")),
                                  QStringLiteral("pptx"), QStringLiteral("Launch plan\nFirst"), QStringLiteral("plan"),
                                  {QStringLiteral("launch")}, {}, Settle::page});
                 });
    }
    for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("email-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     // No extracted text is given; the pane has only the message file and its row.
                     return pane(context, appearance, wide,
                                 {outlookMessage(), QStringLiteral("olk15Message"), QString(), QStringLiteral("lease"),
                                  {QStringLiteral("rent")}, {}, Settle::page});
                 });
    }
    // The docx source waits on a gate that only the window's destruction completes, so the pane
    // stays in its preparing state for as long as the window exists.
    tour.add(QStringLiteral("formatted-preview"), QStringLiteral("word-preparing-dark"),
             [wide](const UiTourContext &context) {
                 PreviewPageSources sources;
                 auto gate = std::make_shared<CoroutineWaitList>();
                 sources.wordDocuments = [gate](QString, CancellationToken) { return neverReady(gate); };
                 return releasingOnClose(pane(context, QStringLiteral("dark"), wide,
                                              {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                                               {QStringLiteral("lease")}, sources, Settle::preparing}),
                                         gate);
             });
    tour.add(QStringLiteral("formatted-preview"), QStringLiteral("wordperfect-light"),
             [wide](const UiTourContext &context) {
                 return pane(context, QStringLiteral("light"), wide,
                             {fixture(QStringLiteral("legacy/notice.wpd"), QStringLiteral("Harbour notice.wpd")),
                              QStringLiteral("wpd"), QString(), QStringLiteral("harbour"), {QStringLiteral("rent")},
                              {}, Settle::page});
             });
    // The same held gate for the wpd source, here with an empty find query and no highlight terms.
    tour.add(QStringLiteral("formatted-preview"), QStringLiteral("wordperfect-preparing-dark"),
             [wide](const UiTourContext &context) {
                 PreviewPageSources sources;
                 auto gate = std::make_shared<CoroutineWaitList>();
                 sources.wordPerfect = [gate](QString, CancellationToken) { return neverReady(gate); };
                 return releasingOnClose(
                     pane(context, QStringLiteral("dark"), wide,
                          {fixture(QStringLiteral("legacy/notice.wpd"), QStringLiteral("Harbour notice.wpd")),
                           QStringLiteral("wpd"), QString(), QString(), {}, sources, Settle::preparing}),
                     gate);
             });
    for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        // The docx source throws a converter-unavailable error, so the pane is expected to fall
        // back to extracted text.
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("unavailable-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     PreviewPageSources sources;
                     sources.wordDocuments = &noConverter;
                     return pane(context, appearance, wide,
                                 {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                                  {QStringLiteral("lease")}, sources, Settle::failed});
                 });
    }
    for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("off-as-root-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     // The lambda captures by reference, and asRoot calls it before returning,
                     // while context and appearance are still alive.
                     return asRoot([&] {
                         return pane(context, appearance, wide,
                                     {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                                      {QStringLiteral("lease")}, {}, Settle::failed});
                     });
                 });
    }
    for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        tour.add(QStringLiteral("formatted-preview"), QStringLiteral("off-without-opengl-") + appearance,
                 [appearance, wide](const UiTourContext &context) {
                     // Default sources again, but built while OpenGL reads as unavailable, and
                     // expected to settle as failed.
                     return withoutOpenGL([&] {
                         return pane(context, appearance, wide,
                                     {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                                      {QStringLiteral("lease")}, {}, Settle::failed});
                     });
                 });
    }
    // The 16-byte file is not a readable deck, so the presentation viewer is expected to report
    // failure or show extracted text.
    tour.add(QStringLiteral("formatted-preview"), QStringLiteral("preview-unavailable-dark"),
             [wide](const UiTourContext &context) {
                 return pane(context, QStringLiteral("dark"), wide,
                             {brokenDeck(), QStringLiteral("pptx"), QStringLiteral("Quarterly review"), QString(), {},
                              {}, Settle::failed});
             });
    // The same docx page at 380 by 760, in light only.
    tour.add(QStringLiteral("formatted-preview"), QStringLiteral("narrow-word-light"),
             [](const UiTourContext &context) {
                 return pane(context, QStringLiteral("light"), QSize(380, 760),
                             {leaseDocx(), QStringLiteral("docx"), leaseText, QStringLiteral("rent"),
                              {QStringLiteral("lease")}, {}, Settle::page});
             });
}
