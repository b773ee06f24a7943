/*
 * Builds the search settings page from two cards, one for result ranking and one for optional
 * Ollama settings and the ranking cache. The checkbox and text fields write their preference keys
 * as soon as they change. Preference changes made elsewhere come back through valueChanged, and
 * embedding status comes from SettingsState through embeddingStatusChanged. Clearing the cache and
 * checking the planner model run as detached coroutines that check QPointer widgets after each
 * await. The constructor must create every widget, and the planner availability object, before the
 * first show and check calls use them.
 */
#include "App/Settings/SearchPage.h"

#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/LocalModelAvailability.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/PlannerModelAvailability.h"
#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/DisclosureButton.h"
#include "App/Views/DetachedTask.h"
#include "App/VeltoraColors.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationToken.h"
#include "Support/WithBackgroundWork.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// These are the preference keys the page reads and writes; the valueChanged handler compares
// incoming keys against them.
const QString SearchPage::semanticRerankKey = QStringLiteral("veltora.semanticRerank");
const QString SearchPage::ollamaEndpointKey = QStringLiteral("veltora.ollamaEndpoint");
const QString SearchPage::embeddingModelKey = QStringLiteral("veltora.embeddingModel");
const QString SearchPage::plannerModelKey = QStringLiteral("veltora.aiPlannerModel");

namespace {

// Clears the stored embeddings and turns success or failure into one maintenance message. An
// exception is caught and becomes text through errorDescription.
QCoro::Task<void> clearRankingCache(QPointer<SettingsWindow> window)
{
    // The store is read before any await, while the window pointer was just taken from the live
    // page. The work lambda keeps its own copy of the shared pointer.
    const std::shared_ptr<SQLiteIndexStore> store = window->model().store();
    std::optional<QString> message;
    try {
        auto clearing = withBackgroundWork([store] { store->clearEmbeddings(); });
        co_await clearing;
        message = QCoreApplication::translate("SearchPage", "Ranking cache cleared.");
    } catch (const std::exception &error) {
        message = QCoreApplication::translate("SearchPage", "Clearing the ranking cache failed: ") + errorDescription(error);
    }
    // The QPointer becomes null if the window was destroyed during the await. The message is then
    // dropped rather than written to a window that no longer exists.
    if (!window)
        co_return;
    window->state().setMaintenanceMessage(message);
    co_await window->refreshEmbeddingStatus(false);
}

// Takes its arguments by value so they live in the coroutine frame across the await. The label is
// a QPointer for the same reason as the window above.
QCoro::Task<void> showPlannerAvailability(std::shared_ptr<PlannerModelAvailability> availability,
                                          LocalAIConfiguration configuration, QString modelName,
                                          QPointer<QLabel> status)
{
    // The availability object is a shared pointer held by the frame, so it stays alive for the
    // await even if the page goes away.
    const LocalModelAvailability answer =
        co_await availability->refresh(std::move(configuration), std::move(modelName), CancellationToken());
    if (!status)
        co_return;
    status->setText(answer.sentence());
    // The note is visible only when the model is unavailable, so a usable model leaves no text
    // showing.
    status->setVisible(!answer.isAvailable());
}

}

// Picks the line in this order: not loaded gives "Checking…", no identifier gives the unavailable
// sentence, an identifier with the prefix checked below gives the built-in name, and any other
// identifier is shown as it is.
QString SearchPage::providerStatusText(bool hasLoaded, const std::optional<QString> &identifier)
{
    if (!hasLoaded)
        return tr("Checking…");
    if (!identifier)
        return tr("Semantic ranking is unavailable. Standard search is ready.");
    if (identifier->startsWith(QLatin1String("apple/")))
        return tr("Built-in language embeddings");
    return *identifier;
}

QString SearchPage::cacheDetail(qint64 count)
{
    // The count is grouped by the default locale, so 1234 reads "1,234" in English and "1.234" in
    // German.
    return QLocale().toString(count) + tr(" saved embeddings. Recreated as you search.");
}

SearchPage::SearchPage(SettingsWindow &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("search"));
    AppPreferences &preferences = window.preferences();

    auto *ranking = new SettingsCard(tr("Result ranking"), QStringLiteral("magnifyingglass"), this);
    const QString rerankTitle = tr("Rank results by meaning");
    const QString rerankDetail = tr("Boost relevant wording, even when it differs from your search terms.");
    m_rerank = new QCheckBox(ranking);
    m_rerank->setObjectName(QStringLiteral("search.rerank"));
    m_rerank->setAccessibleName(rerankTitle);
    m_rerank->setAccessibleDescription(rerankDetail);
    // Re-ranking is on when the key has never been stored.
    m_rerank->setChecked(preferences.boolValue(semanticRerankKey).value_or(true));
    // Each toggle writes the key at once. The preferences object is the window's own and is
    // captured by reference.
    connect(m_rerank, &QCheckBox::toggled, this,
            [&preferences](bool on) { preferences.setBool(semanticRerankKey, on); });
    auto *rerankLabel = new SettingLabel(rerankTitle, rerankDetail, ranking);
    auto *rerankRow = new QHBoxLayout;
    rerankRow->setSpacing(10);
    rerankRow->addWidget(m_rerank, 0, Qt::AlignTop);
    rerankRow->addWidget(rerankLabel, 1);
    ranking->contentLayout()->addLayout(rerankRow);
    ranking->contentLayout()->addWidget(new SettingsDivider(ranking));

    m_provider = new SettingLabel(tr("On-device search"), QString(), ranking);
    m_provider->setObjectName(QStringLiteral("search.provider"));
    auto *checkAgain = new QPushButton(tr("Check Again"), ranking);
    checkAgain->setObjectName(QStringLiteral("search.checkAgain"));
    connect(checkAgain, &QPushButton::clicked, this, &SearchPage::checkAgain);
    auto *providerRow = new QHBoxLayout;
    providerRow->addWidget(m_provider, 1);
    providerRow->addSpacing(12);
    providerRow->addWidget(checkAgain, 0, Qt::AlignVCenter);
    ranking->contentLayout()->addLayout(providerRow);
    ranking->contentLayout()->addWidget(makeSettingsNote(tr("Search works without an extra app or model download."), ranking));

    auto *optional = new SettingsCard(tr("Optional settings"), QStringLiteral("slider.horizontal.3"), this);
    m_disclosure = new DisclosureButton(tr("Use a local Ollama embedding model"), optional);
    m_disclosure->setObjectName(QStringLiteral("search.ollamaDisclosure"));
    optional->contentLayout()->addWidget(m_disclosure, 0, Qt::AlignLeft);
    // The Ollama block is built here, before the first status calls below, because
    // makeOllamaSettings creates m_endpointWarning and m_plannerStatus, which showEndpointWarning
    // and checkPlannerModel use. It is reparented into the card and starts hidden whatever state
    // the disclosure is in.
    m_ollamaSettings = makeOllamaSettings();
    m_ollamaSettings->setParent(optional);
    m_ollamaSettings->setVisible(false);
    optional->contentLayout()->addWidget(m_ollamaSettings);
    // Opening the disclosure points its arrow down and shows the block; closing it points the
    // arrow right and hides the block.
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_ollamaSettings->setVisible(open);
    });
    optional->contentLayout()->addWidget(new SettingsDivider(optional));

    // isDestructive is false, so SettingsActionRow draws the Clear text in the heading colour and
    // the accent tint goes unused.
    m_cache = new SettingsActionRow(tr("Ranking cache"), QString(), tr("Clear"),
                                    VeltoraColors::accent(preferences), false, optional);
    m_cache->setObjectName(QStringLiteral("search.cache"));
    m_cache->button()->setObjectName(QStringLiteral("search.clearCache"));
    // &m_window becomes a QPointer, so the detached coroutine can tell whether the window is gone
    // after clearing.
    connect(m_cache, &SettingsActionRow::triggered, this,
            [this] { runDetached(clearRankingCache(&m_window), "settings clear ranking cache"); });
    optional->contentLayout()->addWidget(m_cache);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(ranking);
    column->addWidget(optional);

    // Status updates from the shared settings state refresh the provider line and the cache row.
    connect(&window.state(), &SettingsState::embeddingStatusChanged, this, &SearchPage::showEmbeddingStatus);
    // Keeps the page in step with preference writes from anywhere. An endpoint change re-evaluates
    // the warning, and a rerank change sets the checkbox, defaulting to on as the first read does.
    connect(&preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == ollamaEndpointKey)
            showEndpointWarning();
        if (key == semanticRerankKey)
            m_rerank->setChecked(m_window.preferences().boolValue(semanticRerankKey).value_or(true));
    });
    // Both show calls run once here, so the page reflects the current state before any change
    // signal arrives.
    showEmbeddingStatus();
    showEndpointWarning();
    // Created before checkPlannerModel, which hands this shared pointer to the detached check.
    m_plannerAvailability =
        std::make_shared<PlannerModelAvailability>(std::make_shared<OllamaClient>(LocalAIPrivacy::session()));
    checkPlannerModel();
}

// Reads the configuration and model name when called. Because the fields write on every edit, the
// check uses whatever the fields held when Return was pressed.
void SearchPage::checkPlannerModel()
{
    const AppPreferences &preferences = m_window.preferences();
    runDetached(showPlannerAvailability(m_plannerAvailability, LocalAIConfiguration::current(preferences),
                                        PlannerModelAvailability::configuredModelName(preferences),
                                        QPointer<QLabel>(m_plannerStatus)),
                "settings planner model check");
}

QWidget *SearchPage::makeOllamaSettings()
{
    // Created with this page as parent; the constructor later reparents it into the optional card.
    auto *settings = new QWidget(this);
    settings->setObjectName(QStringLiteral("search.ollamaSettings"));
    auto *column = new QVBoxLayout(settings);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        makeSettingsNote(tr("For existing Ollama users. The model must be installed and running on this computer."), settings));

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    // The default address also serves as the placeholder, so a cleared field still shows it as a
    // hint.
    QLineEdit *endpoint = makeField(ollamaEndpointKey, QStringLiteral("http://127.0.0.1:11434"),
                                    QStringLiteral("http://127.0.0.1:11434"));
    endpoint->setObjectName(QStringLiteral("search.serverAddress"));
    // Return here runs this planner check and also, through makeField, the embedding check.
    connect(endpoint, &QLineEdit::returnPressed, this, &SearchPage::checkPlannerModel);
    form->addRow(tr("Server address"), endpoint);
    QLineEdit *model = makeField(embeddingModelKey, tr("Model name"), QStringLiteral("nomic-embed-text"));
    model->setObjectName(QStringLiteral("search.embeddingModel"));
    form->addRow(tr("Embedding model"), model);
    // The AI search model has no default, so an unset key gives an empty field showing only its
    // placeholder.
    QLineEdit *planner = makeField(plannerModelKey, tr("Model name"), QString());
    planner->setObjectName(QStringLiteral("search.plannerModel"));
    connect(planner, &QLineEdit::returnPressed, this, &SearchPage::checkPlannerModel);
    form->addRow(tr("AI search model"), planner);
    m_plannerStatus = makeSettingsNote(QString(), settings);
    m_plannerStatus->setObjectName(QStringLiteral("search.plannerStatus"));
    // Stays hidden until showPlannerAvailability reports an unavailable model.
    m_plannerStatus->setVisible(false);
    form->addRow(QString(), m_plannerStatus);
    column->addLayout(form);

    column->addWidget(makeSettingsNote(tr("Marovi checks that the model runs locally before sending text. Remote models and "
                                  "redirects are blocked."),
                               settings));

    // Its visibility is set by showEndpointWarning from the endpointWarning of
    // LocalAIConfiguration.
    m_endpointWarning = new QWidget(settings);
    m_endpointWarning->setObjectName(QStringLiteral("search.endpointWarning"));
    auto *warningText = new QLabel(tr("Invalid address. Using http://127.0.0.1:11434."), m_endpointWarning);
    warningText->setFont(ControlFonts::systemFont(font(), 12));
    AdaptiveTextColor::attach(warningText, VeltoraColors::warning);
    auto *warningRow = new QHBoxLayout(m_endpointWarning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(6);
    warningRow->addWidget(
        new SettingsSymbol(QStringLiteral("exclamationmark.triangle"), 13, VeltoraColors::warning, 0, m_endpointWarning));
    warningRow->addWidget(warningText, 1);
    column->addWidget(m_endpointWarning);
    return settings;
}

QLineEdit *SearchPage::makeField(const QString &key, const QString &placeholder, const QString &defaultValue)
{
    AppPreferences &preferences = m_window.preferences();
    // The field starts with the stored value, or with defaultValue when the key has never been
    // stored.
    auto *field = new QLineEdit(preferences.stringValue(key).value_or(defaultValue), this);
    field->setPlaceholderText(placeholder);
    // textEdited fires only on user edits, not on setText, so each keystroke is written and
    // programmatic changes are not. The key is captured by value because the parameter is a
    // reference that does not outlive this call.
    connect(field, &QLineEdit::textEdited, this, [&preferences, key](const QString &text) {
        preferences.setString(key, text);
    });
    // Return in any field made here asks the window to check the embedding provider again.
    connect(field, &QLineEdit::returnPressed, this, &SearchPage::checkAgain);
    return field;
}

void SearchPage::checkAgain()
{
    runDetached(m_window.refreshEmbeddingStatus(true), "settings embedding check");
}

void SearchPage::showEmbeddingStatus()
{
    const SettingsState &state = m_window.state();
    m_provider->setDetail(providerStatusText(state.hasLoadedEmbeddingStatus(), state.embeddingProviderIdentifier()));
    m_cache->label()->setDetail(cacheDetail(state.embeddingCacheCount()));
    // Clear is disabled when the cache count is zero, so there is nothing to remove.
    m_cache->button()->setEnabled(state.embeddingCacheCount() != 0);
}

void SearchPage::showEndpointWarning()
{
    // The warning shows exactly when the current configuration carries an endpoint warning.
    m_endpointWarning->setVisible(LocalAIConfiguration::current(m_window.preferences()).endpointWarning.has_value());
}
