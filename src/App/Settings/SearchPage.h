#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class PlannerModelAvailability;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SettingLabel;
class SettingsActionRow;
class SettingsWindow;

// How results are ranked: semantic re-ranking on or off, which embedding provider ranks
// them and a way to look it up again, the address and models of a local Ollama server for
// those who run one, and the stored embeddings with a way to clear them. Every control
// writes its settings key at once; Return in a text field looks the provider up again.
class SearchPage final : public QWidget {
    Q_OBJECT

public:
    static const QString semanticRerankKey;
    static const QString ollamaEndpointKey;
    static const QString embeddingModelKey;
    static const QString plannerModelKey;

    explicit SearchPage(SettingsWindow &window, QWidget *parent = nullptr);

    // The provider line: "Checking…" until the first status is read, then the provider.
    static QString providerStatusText(bool hasLoaded, const std::optional<QString> &identifier);
    // "1,234 saved embeddings. Recreated as you search." in the locale's grouping.
    static QString cacheDetail(qint64 count);

private:
    QWidget *makeOllamaSettings();
    QLineEdit *makeField(const QString &key, const QString &placeholder, const QString &defaultValue);
    void showEmbeddingStatus();
    void showEndpointWarning();
    void checkAgain();
    // Checks the local model for AI search and shows why it cannot be used, if it cannot.
    void checkPlannerModel();

    SettingsWindow &m_window;
    QCheckBox *m_rerank;
    SettingLabel *m_provider;
    QToolButton *m_disclosure = nullptr;
    QWidget *m_ollamaSettings = nullptr;
    QWidget *m_endpointWarning = nullptr;
    QLabel *m_plannerStatus = nullptr;
    std::shared_ptr<PlannerModelAvailability> m_plannerAvailability;
    SettingsActionRow *m_cache;
};
