/*
 * Builds a fresh popup menu for one result row, picking its items from the row's source type and,
 * for files, from the search model's duplicate matches as they stand at build time. build hands
 * email rows to emailItems and every other row to fileItems. Both go through addItem, which gives
 * each action an icon, an object name and its handler. Each handler is a lambda holding its own
 * copies of the path, name, URL or row, so it does not depend on the row after the menu is built.
 * emailWebLink decides whether a message gets its link items.
 */
#include "App/Views/Results/ResultContextMenu.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/FileActions.h"

#include <QDesktopServices>
#include <QMenu>

namespace ResultContextMenu {

namespace {

// The menu is the context object of the connection, so the handler is dropped when the menu is
// destroyed; an empty symbol is passed for the identical-locations item.
QAction *addItem(QMenu *menu, const QString &text, const QString &symbol, const char *objectName,
                 std::function<void()> act)
{
    QAction *action = menu->addAction(SymbolIcon::icon(symbol), text);
    action->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(action, &QAction::triggered, menu, std::move(act));
    return action;
}

void fileItems(QMenu *menu, const SearchResult &row, const SearchViewModel *search, FileActions &fileActions,
               const std::function<void(const DuplicateGroupKey &)> &showIdenticalLocations,
               const std::function<void(const SearchResult &)> &copyFileInfo)
{
    // The identical-locations item needs both a model and a duplicate entry under this row's id;
    // its count comes from copyCount, so 3 reads "Show 3 identical file locations…".
    if (search) {
        const auto entry = search->duplicateMatches().constFind(row.id);
        if (entry != search->duplicateMatches().constEnd()) {
            addItem(menu,
                    QStringLiteral("Show ") + QString::number(entry->copyCount)
                        + QStringLiteral(" identical file locations…"),
                    QString(), "showIdenticalLocations",
                    [showIdenticalLocations, key = entry->key] { showIdenticalLocations(key); });
            menu->addSeparator();
        }
    }
    const QString path = row.path;
    // Only a pointer to fileActions is captured, so that object must outlive the menu.
    FileActions *actions = &fileActions;
    addItem(menu, QStringLiteral("Open File"), QStringLiteral("doc"), "openFile", [actions, path] { actions->open(path); });
    addItem(menu, QStringLiteral("Show in File Manager"), QStringLiteral("folder"), "showInFileManager",
            [actions, path] { actions->reveal(path); });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Copy File Path"), QStringLiteral("doc.on.doc"), "copyFilePath",
            [path] { FileActions::copyText(path); });
    addItem(menu, QStringLiteral("Copy File Name"), QStringLiteral("textformat"), "copyFileName",
            [name = row.fileName] { FileActions::copyText(name); });
    menu->addSeparator();
    // The whole row is copied into the handler, so the callback gets the row as it was when the
    // menu was built.
    addItem(menu, QStringLiteral("Copy File Info"), QStringLiteral("info.circle"), "copyFileInfo",
            [copyFileInfo, row] { copyFileInfo(row); });
}

void emailItems(QMenu *menu, const SearchResult &row)
{
    // Both link items appear only when the row yields an http or https URL; "Copy Subject" is
    // added in every case and reads the row's fileName.
    if (const std::optional<QUrl> link = emailWebLink(row)) {
        addItem(menu, QStringLiteral("Open Message Link"), QStringLiteral("envelope.open"), "openMessageLink",
                [url = *link] { QDesktopServices::openUrl(url); });
        menu->addSeparator();
        addItem(menu, QStringLiteral("Copy Message Link"), QStringLiteral("link"), "copyMessageLink",
                [text = link->toString(QUrl::FullyEncoded)] { FileActions::copyText(text); });
    }
    addItem(menu, QStringLiteral("Copy Subject"), QStringLiteral("textformat"), "copySubject",
            [subject = row.fileName] { FileActions::copyText(subject); });
}

}

QMenu *build(const SearchResult &row, const SearchViewModel *search, QWidget *parent, FileActions &fileActions,
             std::function<void(const DuplicateGroupKey &)> showIdenticalLocations,
             std::function<void(const SearchResult &)> copyFileInfo)
{
    // The menu is parented to parent and is returned, not shown or deleted here.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("resultContextMenu"));
    // Email rows never get file items, even when a model and callbacks are supplied.
    if (row.sourceType == SearchSourceType::email)
        emailItems(menu, row);
    else
        fileItems(menu, row, search, fileActions, showIdenticalLocations, copyFileInfo);
    return menu;
}

std::optional<QUrl> emailWebLink(const SearchResult &row)
{
    if (row.sourceType != SearchSourceType::email)
        return std::nullopt;
    const QUrl url(row.path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

}
