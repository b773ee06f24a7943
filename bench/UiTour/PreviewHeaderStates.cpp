/*
 * Registers states of the preview pane's metadata header, search excerpt and footer, shown above
 * an otherwise empty area. Each state is a HeaderState built by one of two functions: one
 * describes a file result, the other a mail result. pane() loads a PreviewPaneModel from it
 * through a coroutine whose source callbacks just return the state's values. Once the load has
 * ended, the find query and match counts are set on the model. The header, the excerpt when it
 * applies, and the footer are then laid out over that model. A table of six rows, each a name,
 * appearance, width and builder, drives the registration.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewFooter.h"
#include "App/Preview/PreviewMetadataHeader.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewSearchExcerpt.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// What one state shows: a result, what its file says of itself, and the find state.
struct HeaderState {
    SearchResult result;
    FileMetadataSummary metadata;
    std::optional<MailMessage> mailMessage;
    IndexedPagePreview indexedPage;
    // Neither builder sets this, so the notes callback always yields no value.
    std::optional<QString> extractionNotes;
    QString searchQuery;
    // searchQuery decides whether the excerpt is shown and goes to the footer; findQuery goes to
    // the model's find state after loading.
    QString findQuery;
    // Handed to the model after loading; lease() sets 12 matches with the third current, while
    // message() leaves both at 0.
    qint64 matchCount = 0;
    qint64 currentMatch = 0;
    double zoomLevel = 1.0;
};

// A file result with a long path, full metadata, indexed-page coverage and match counts.
HeaderState lease()
{
    HeaderState state;
    state.result.id = 1;
    state.result.path = QStringLiteral("/home/ann/Documents/Housing/Residential Lease Agreement - 2024 renewal "
                                       "(signed copy, final version for the landlord).pdf");
    // section(u'/', -1) returns the text after the last slash, so the file name always agrees with
    // the path.
    state.result.fileName = state.result.path.section(u'/', -1);
    state.result.fileType = QStringLiteral("pdf");
    state.result.size = 2'481'337;
    state.result.modifiedAt = 1'717'430'400;
    state.result.snippet = QStringLiteral(
        "The Tenant shall pay the rent on the first day of each month. A late payment incurs a fee of five percent "
        "of the monthly rent, and the Landlord may end this lease with sixty days' notice.");
    state.metadata.author = QStringLiteral("Marta Okafor");
    state.metadata.createdAt = 1'704'103'200;
    state.metadata.lastOpenedAt = 1'733'900'000;
    state.metadata.kind = QStringLiteral("PDF document");
    state.metadata.pageCount = 12;
    state.metadata.subject = QStringLiteral("Renewal of the residential lease for 14 Elm Street, flat 3");
    state.metadata.keywords = {QStringLiteral("lease"), QStringLiteral("rent"), QStringLiteral("renewal"),
                               QStringLiteral("Elm Street")};
    state.metadata.finderComment = QStringLiteral(
        "Signed by both parties on 3 June. The deposit was paid in May; the first rent under the new terms is due "
        "on 1 July. Keep with the inventory list and the gas safety certificate, which the landlord renews each "
        "year before the end of June.");
    state.indexedPage = {3, QStringLiteral("12 of 12 pages searchable"),
                         QStringLiteral("Page 11 was read by text recognition.")};
    state.searchQuery = QStringLiteral("rent");
    state.findQuery = QStringLiteral("rent");
    state.matchCount = 12;
    state.currentMatch = 3;
    state.zoomLevel = 1.2000000000000002;
    return state;
}

// A mail result with a negative id and no size set; its MailMessage is what the mail callback
// returns, and its match counts stay at 0.
HeaderState message()
{
    HeaderState state;
    state.result.id = -4;
    state.result.path = QStringLiteral("https://outlook.office.com/mail/id/AAMkAGI2TG93AAA%3D");
    state.result.fileName = QStringLiteral("Re: Rent increase from July");
    state.result.fileType = QStringLiteral("email");
    state.result.sourceType = SearchSourceType::email;
    state.result.modifiedAt = 1'717'430'400;
    state.result.snippet = QStringLiteral("Dear Ann, as discussed the rent will rise by 3% from July.");
    MailMessage mail;
    mail.senderName = QStringLiteral("Marta Okafor");
    mail.senderAddress = QStringLiteral("marta.okafor@elm-lettings.example");
    mail.recipientAddresses = QStringLiteral("ann@example.com; accounts@elm-lettings.example");
    mail.folderName = QStringLiteral("Housing");
    mail.hasAttachments = true;
    state.mailMessage = mail;
    state.searchQuery = QStringLiteral("rent increase");
    state.findQuery = QStringLiteral("rent increase");
    return state;
}

// The state is taken by value, so the coroutine frame holds its own copy across suspension. Each
// source callback is a coroutine that returns at once: empty text, the state's mail, a fixed
// 1000.0, the state's notes and the state's page coverage. The shared flag is set only after
// loadPreview completes, and pane() polls it.
QCoro::Task<void> load(QPointer<PreviewPaneModel> model, FileMetadataStore *store, HeaderState state,
                       std::shared_ptr<bool> loaded)
{
    co_await model->loadPreview(
        state.result, store, [](SearchResult) -> QCoro::Task<QString> { co_return QString(); },
        [mail = state.mailMessage](SearchResult) -> QCoro::Task<std::optional<MailMessage>> { co_return mail; },
        [](SearchResult) -> QCoro::Task<std::optional<double>> { co_return 1000.0; },
        [notes = state.extractionNotes](SearchResult) -> QCoro::Task<std::optional<QString>> { co_return notes; },
        [page = state.indexedPage](SearchResult) -> QCoro::Task<IndexedPagePreview> { co_return page; });
    *loaded = true;
}

// The header, excerpt and footer of the pane around an empty viewer area, over a model
// loaded the way the main window loads it.
std::unique_ptr<QWidget> pane(const UiTourContext &context, const QString &appearance, int width,
                              const HeaderState &state)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Preview header"), QSize(width, 760),
                                               VeltoraColors::tableBackground);
    auto *model = new PreviewPaneModel(&context.console, window.get());
    auto *store = new FileMetadataStore([metadata = state.metadata](const QString &) { return metadata; },
                                        window.get());
    // Shared ownership lets both the coroutine and the wait predicate hold the flag without either
    // depending on the other's storage.
    const auto loaded = std::make_shared<bool>(false);
    // The task is kept in a local for the whole wait; the wait pumps events, which lets the
    // coroutine resume and finish.
    QCoro::Task<void> loading = load(model, store, state, loaded);
    // On time-out only a warning is printed, and the pane is built over whatever the model holds
    // by then.
    if (!QTest::qWaitFor([loaded] { return *loaded; }, 60'000))
        qWarning("The preview model did not load within a minute.");
    // Set only once the load has ended or the wait has timed out.
    model->setFindQuery(state.findQuery);
    model->updateMatchState(state.matchCount, state.currentMatch, false);

    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PreviewMetadataHeader(model);
    header->setResult(state.result);
    layout->addWidget(header);
    // The excerpt is added only when it applies to this result and query; otherwise the stretch
    // follows the header directly.
    if (PreviewSearchExcerpt::appliesTo(state.result, state.searchQuery)) {
        auto *excerpt = new PreviewSearchExcerpt(model);
        excerpt->setResult(state.result);
        layout->addWidget(excerpt);
    }
    // The stretch takes the spare height, so the footer sits at the bottom of the 760-high window.
    layout->addStretch(1);
    auto *footer = new PreviewFooter(model);
    footer->setHasResult(true);
    footer->setSearchQuery(state.searchQuery);
    footer->setZoomLevel(state.zoomLevel);
    layout->addWidget(footer);
    return window;
}

}

void registerPreviewHeaderStates(UiTour &tour)
{
    // Each row gives a state name, an appearance, a window width and a pointer to a builder. The
    // builder is called anew inside the lambda each time the state is built.
    const struct {
        const char *name;
        const char *appearance;
        int width;
        HeaderState (*state)();
    } states[] = {
        {"file-wide-light", "light", 760, lease},
        {"file-wide-dark", "dark", 760, lease},
        {"file-narrow-light", "light", 340, lease},
        {"file-narrow-dark", "dark", 340, lease},
        {"message-wide-dark", "dark", 620, message},
        {"message-narrow-light", "light", 340, message},
    };
    for (const auto &state : states) {
        // The row is captured by value; its char pointers refer to string literals, which live for
        // the whole program.
        tour.add(QStringLiteral("preview-header"), QString::fromLatin1(state.name),
                 [state](const UiTourContext &context) {
                     return pane(context, QString::fromLatin1(state.appearance), state.width, state.state());
                 });
    }
}
