/*
 * Turns symbol names into icons. A fixed table maps each name to a freedesktop icon-theme name.
 * QIcon::fromTheme looks up that name and falls back to a bundled SVG under symbols/ named after
 * the symbol. pixmap draws that icon and recolours every painted pixel to one colour, and tinted
 * gathers such pixmaps at three sizes into one QIcon. A name missing from the table gives an empty
 * icon, so the bundled SVG is reached only for names the table lists, and every new symbol needs a
 * table entry.
 */
#include "App/Views/Controls/SymbolIcon.h"

#include "Model/VeltoraResources.h"

#include <QHash>
#include <QPainter>

namespace {

// A function-local static, built on the first call; C++ makes that first initialisation
// thread-safe, and every later call returns the same table.
const QHash<QString, QString> &themeNames()
{
    // Several symbols share one theme name: the outline and filled warning triangles both map to
    // dialog-warning-symbolic, as do both check-mark circles to emblem-ok-symbolic. These look
    // alike when the theme provides the icon, while their bundled fallbacks are still looked up by
    // their own symbol names.
    static const QHash<QString, QString> names {
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("document-preview-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal-symbolic")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal-symbolic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("view-filter-symbolic")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("document-open-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("textformat"), QStringLiteral("format-text-plaintext-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("envelope.open"), QStringLiteral("mail-read-symbolic")},
        {QStringLiteral("link"), QStringLiteral("insert-link-symbolic")},
        {QStringLiteral("tray.full"), QStringLiteral("mail-folder-inbox-symbolic")},
        {QStringLiteral("envelope"), QStringLiteral("mail-unread-symbolic")},
        {QStringLiteral("doc.richtext"), QStringLiteral("application-pdf-symbolic")},
        {QStringLiteral("doc.text"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("accessories-text-editor-symbolic")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("text-x-script-symbolic")},
        {QStringLiteral("tablecells"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("x-office-presentation-symbolic")},
        {QStringLiteral("doc.text.image"), QStringLiteral("text-html-symbolic")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("doc.fill"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("tray"), QStringLiteral("mail-inbox-symbolic")},
        {QStringLiteral("paperclip"), QStringLiteral("mail-attachment-symbolic")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("external-link-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down-symbolic")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("go-top-symbolic")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out-symbolic")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in-symbolic")},
        {QStringLiteral("sparkles"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find-replace-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("open-menu-symbolic")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("document-open-symbolic")},
        {QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-browser-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("sun.max"), QStringLiteral("weather-clear-symbolic")},
        {QStringLiteral("moon.stars"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("display-brightness-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("play.circle"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("view-filter-symbolic")},
        {QStringLiteral("text.viewfinder"), QStringLiteral("scanner-symbolic")},
        {QStringLiteral("command"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("paintpalette"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other-symbolic")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh-symbolic")},
    };
    return names;
}

}

namespace SymbolIcon {

QString themeName(const QString &symbol)
{
    // value() gives an empty string for a symbol not in the table, and icon treats that as no
    // icon.
    return themeNames().value(symbol);
}

QIcon icon(const QString &symbol)
{
    const QString name = themeName(symbol);
    // An unlisted symbol gives a null icon with no fallback, so pixmap returns a fully transparent
    // image for it.
    if (name.isEmpty())
        return QIcon();
    // The bundled SVG is used only when the current theme has no icon of that name; its path is
    // the symbol name with the svg suffix under symbols/, as VeltoraResources resolves it.
    return QIcon::fromTheme(name, QIcon(VeltoraResources::path(QStringLiteral("symbols/") + symbol, QStringLiteral("svg"))));
}

QPixmap pixmap(const QString &symbol, const QSize &size, const QColor &color, qreal devicePixelRatio)
{
    // The backing store is the logical size times the ratio, in device pixels; once the ratio is
    // set, painting uses logical coordinates, so a 16 by 16 symbol at ratio 2 fills 32 by 32
    // pixels.
    QPixmap result(size * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    // Starts transparent, so only the pixels the icon paints have any alpha for the recolouring to
    // keep.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    icon(symbol).paint(&painter, QRect(QPoint(0, 0), size));
    // Symbols are shapes: whatever colours the icon brings, it is drawn in one.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the icon's alpha and replaces its colour, so antialiased edges stay soft and
    // untouched pixels stay transparent.
    painter.fillRect(QRect(QPoint(0, 0), size), color);
    return result;
}

QIcon tinted(const QString &symbol, const QColor &color, qreal devicePixelRatio)
{
    QIcon result;
    // One pixmap each at 16, 24 and 32 logical pixels, all at the given ratio, so QIcon can pick
    // the closest size when it is drawn.
    for (const int side : {16, 24, 32})
        result.addPixmap(pixmap(symbol, QSize(side, side), color, devicePixelRatio));
    return result;
}

}
