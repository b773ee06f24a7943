#pragma once

#include "PreviewPageSources.h"
#include "PreviewViewerFactory.h"
#include "PreviewViewerKind.h"

#include "Support/CancellationToken.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PreviewViewerArea;

// Quick Preview: a window of its own that shows one file in the viewer the preview pane
// would choose for it, with the search's highlight terms painted and the viewer opened on
// the first place the search's word occurs. Escape, Space and Ctrl+Y close it, as Space and
// Ctrl+Y open it from the result list. The window title is the file's name.
//
// PDFs and Outlook messages are read by their viewers. Presentations, Word and WordPerfect
// documents show their formatted pages, with their text standing in until a page is there
// or where none can be made; every other kind shows text. The text source gives the text
// for a path: the main window passes one that reads the index's stored text; without one
// the file itself is read as plain text, off the main thread.
class QuickPreviewWindow final : public QWidget {
    Q_OBJECT

public:
    using TextSource = std::function<QCoro::Task<QString>(QString path)>;

    explicit QuickPreviewWindow(QWidget *parent = nullptr);
    ~QuickPreviewWindow() override;

    // For the files shown from now on.
    void setTextSource(TextSource source);
    // Where the formatted viewers built from now on get their pages; the application's
    // caches unless set.
    void setPageSources(PreviewPageSources sources) { m_viewers.setPageSources(std::move(sources)); }

    // Shows path and brings the window forward; a file shown before is dropped with
    // whatever was still being read for it.
    void showFile(const QString &path, const QStringList &highlightTerms, const QString &searchQuery);

    const QString &path() const { return m_path; }
    const QStringList &highlightTerms() const { return m_highlightTerms; }
    std::optional<PreviewViewerKind> viewerKind() const { return m_viewerKind; }
    QWidget *viewer() const;
    // Whether the text of the shown file is still being read.
    bool isLoading() const { return m_loading; }

    // The file's first two megabytes as text when it is text (by byte-order mark, UTF-8,
    // else Windows-1252 or Latin-1); empty when it cannot be read or is not text.
    static QCoro::Task<QString> readFileText(QString path);

signals:
    // The window was closed, by a key, its close button or the main window.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static QCoro::Task<void> loadText(CancellationToken token, QPointer<QuickPreviewWindow> self, TextSource source,
                                      QString path, quint64 generation);
    void showViewer();
    // Whether the kind shows text the text source gives.
    static bool readsText(PreviewViewerKind kind);
    void updateViewer();
    void stopLoading();

    TextSource m_textSource;
    PreviewViewerFactory m_viewers;
    QString m_path;
    QStringList m_highlightTerms;
    QString m_findQuery;
    QString m_text;
    bool m_loading = false;
    // Each new text asks the viewer once more to open on the first match.
    qint64 m_commandVersion = 0;
    quint64 m_generation = 0;
    TaskHandle<> m_loadTask;
    std::optional<PreviewViewerKind> m_viewerKind;
    PreviewViewerArea *m_viewerArea;
};
