#pragma once

#include "App/Help/HelpGuide.h"
#include "App/Help/HelpSupport.h"

#include <QWidget>

#include <optional>

class HelpNavigation;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class PlainSymbolButton;

// The help window: the topic list beside a search field and either the chosen topic's
// article or the topics the search finds. The window shows what the shared navigation says
// and writes the person's choices back into it, so the Help menu can steer a window that is
// already open. Choosing another topic, from wherever, ends the search. Escape and Done
// close the window; the navigation keeps its topic and search for the next time.
class HelpGuideView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize {840, 620};
    static constexpr QSize minimumContentSize {800, 560};

    HelpGuideView(HelpNavigation &navigation, HelpGuide guide,
                  HelpSupport::AppIdentity identity = HelpSupport::currentIdentity(), QWidget *parent = nullptr);

    // The chosen topic, or Getting Started while none is chosen.
    HelpTopic shownTopic() const;
    bool isSearching() const;
    // "search-results" while searching, else the shown topic's raw value: the scroll area
    // starts at the top whenever it changes.
    QString scrollIdentity() const;
    std::optional<QString> copiedText() const { return m_copiedText; }

signals:
    void privacyPolicyRequested();
    void settingsRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The heading above the topics, which is no item to choose, in the secondary text colour
    // of the appearance shown (not the faint colour of an unavailable item).
    void colourHeading();

    QWidget *sidebar();
    QWidget *header();
    void showTopicInList();
    void submitSearch();
    void showContent();
    void addArticle(QVBoxLayout *column);
    void addSearchResults(QVBoxLayout *column);
    QWidget *supportBlock();
    void copy(const QString &text);
    void showCopied();

    HelpNavigation &m_navigation;
    const HelpGuide m_guide;
    const HelpSupport::AppIdentity m_identity;
    std::optional<QString> m_copiedText;
    QString m_shownIdentity;

    QListWidget *m_topics = nullptr;
    QLineEdit *m_search = nullptr;
    PlainSymbolButton *m_clear = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll = nullptr;
};
