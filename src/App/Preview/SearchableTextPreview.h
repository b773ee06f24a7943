#pragma once

#include "PreviewNavigationAction.h"
#include "PreviewTextView.h"
#include "TextPreviewHighlightRenderer.h"

#include "Support/CancellationSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the pane hands the text preview on each of its updates.
struct SearchableTextPreviewInput {
    // The document's stored text.
    QString fallbackText;
    // The search's highlight terms as the search gave them, before cleaning.
    QStringList highlightTerms;
    // The text of the find field.
    QString searchQuery;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::next;
    // Grows with every navigation command; a value not seen before carries out navigationAction once.
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
};

// The preview of a document shown as its text: the highlight terms painted in their
// colours, the find query's matches in the find colour and the current one stronger, with
// previous, next and restart wrapping around. Finding runs off the main thread on a copy
// of the shown text; a newer query or document cancels it and a late result is dropped, so
// typing in the find field never waits for a scan. Query and term changes wait 0.2 s for
// the typing to settle; a new document is searched at once.
class SearchableTextPreview : public PreviewTextView {
    Q_OBJECT

public:
    // Receives the number of matches and the current one, counted from 1; always called
    // later from the event loop, never inside setInput.
    using MatchStateCallback = std::function<void(qsizetype total, std::optional<qsizetype> current)>;

    // Navigation asked for while a search runs, carried out on its result.
    struct PendingNavigation {
        bool restarts = false;
        qint64 offset = 0;
        // The match it leads to among count matches, from start.
        qsizetype index(qsizetype start, qsizetype count) const;
        bool operator==(const PendingNavigation &) const = default;
    };

    static constexpr qsizetype longestShownLine = 16384;

    explicit SearchableTextPreview(MatchStateCallback onMatchStateChange, QWidget *parent = nullptr);
    ~SearchableTextPreview() override;

    void setInput(const SearchableTextPreviewInput &input);
    void cancelPendingWork();

    const QList<PreviewTextRange> &matches() const { return m_matches; }
    std::optional<qsizetype> currentIndex() const { return m_currentIndex; }
    bool isSearching() const { return m_searchRunning; }
    const TextPreviewHighlightRenderer &highlightRenderer() const { return m_renderer; }
    // The text as shown: positions in it are positions in the view's document.
    const QString &shownText() const { return m_shownText; }

    // The text the view shows for a stored text: the preview's normalised form, "No preview
    // available" for nothing. A line longer than longestShownLine has a space turned into a
    // line break at least that often: the view lays a line out in one piece, and one much
    // longer would hold the main thread for more than a frame. Every position of the copy is
    // the position of the same character in the view, so found ranges address the view
    // directly.
    static QString shownTextFor(const QString &storedText);

    // The find query's ranges in text; when the whole query occurs nowhere and it has two
    // or more words, those of its first word that occurs.
    static QList<PreviewTextRange> findMatches(const QString &text, const QString &query,
                                               const CancellationToken &token);

private:
    void showDocument(const QString &fallbackText);
    void scheduleSearch(const QString &query, const QStringList &terms, bool debounce, bool resetNavigation);
    static QCoro::Task<void> search(QPointer<SearchableTextPreview> self, QString text, QString query,
                                    QStringList terms, QHash<QString, QList<PreviewTextRange>> knownTermRanges,
                                    bool debounce, quint64 generation, CancellationToken token);
    void applySearchResult(TextPreviewHighlights result);
    void apply(PreviewNavigationAction action);
    void renderHighlights(bool scrollToCurrentMatch);
    void publishMatchState(qsizetype total, std::optional<qsizetype> current);
    void showMatch(const PreviewTextRange &range, bool scroll);
    void showAwaitedMatch();
    void selectWithoutScrolling(const QTextCursor &cursor);
    void scrollToCentre(const PreviewTextRange &range);

    // The current match when it lies past the stretch laid out so far, shown once the
    // layout reaches it.
    struct AwaitedMatch {
        PreviewTextRange range;
        bool scroll = false;
    };

    MatchStateCallback m_onMatchStateChange;
    TextPreviewHighlightRenderer m_renderer;
    QTimer m_refreshTimer;
    QString m_shownText;
    QString m_lastDocumentKey;
    QString m_lastFallbackText;
    QStringList m_lastHighlightTerms;
    QString m_lastQuery;
    qint64 m_lastCommandVersion = -1;
    QList<PreviewTextRange> m_matches;
    // Where each highlight term occurs in the shown text, kept while it shows: typing in the
    // find field changes only the query, and finding every term again would make each
    // keystroke's result wait for as many more passes over the text.
    QHash<QString, QList<PreviewTextRange>> m_termRanges;
    std::optional<qsizetype> m_currentIndex;
    std::optional<AwaitedMatch> m_awaitedMatch;
    bool m_searchRunning = false;
    CancellationSource m_searchCancellation;
    quint64 m_searchGeneration = 0;
    std::optional<PendingNavigation> m_pendingNavigation;
};
