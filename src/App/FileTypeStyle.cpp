/*
 * Resolves a file type to its symbol and colours through one lazily built table, and derives a
 * badge's colours from the palette on each call.
 */
#include "App/FileTypeStyle.h"

#include "App/VeltoraColors.h"

#include <QHash>
#include <QPalette>

namespace {

// Colours are held by pointer to the VeltoraColors definitions, and the references returned from
// this file point at those same objects.
struct Style {
    QString icon;
    const AdaptiveColor *iconColor;
    const AdaptiveColor *badgeColor;
};

const Style &styleFor(const QString &fileType)
{
    static const Style generic {QStringLiteral("doc"), &VeltoraColors::neutralBadge, &VeltoraColors::neutralBadge};
    // The table is built once, on the first call; C++ initialises function statics thread-safely,
    // so concurrent first calls still build a single table.
    static const QHash<QString, Style> styles = [] {
        QHash<QString, Style> table;
        const auto add = [&table](std::initializer_list<const char16_t *> types, const char16_t *icon,
                                  const AdaptiveColor &iconColor, const AdaptiveColor &badgeColor) {
            // Every extension in the list gets the same style; insert replaces, so an extension
            // placed in two lists would keep the later style.
            for (const char16_t *type : types)
                table.insert(QString::fromUtf16(type), Style {QString::fromUtf16(icon), &iconColor, &badgeColor});
        };
        using namespace VeltoraColors;
        add({u"email", u"olk15message", u"eml", u"emlx"}, u"envelope", purple, purple);
        add({u"pdf"}, u"doc.richtext", error, error);
        add({u"doc", u"docx", u"pages", u"odt"}, u"doc.text", info, info);
        add({u"wpd"}, u"doc.plaintext", warning, neutralBadge);
        add({u"txt", u"md", u"csv", u"log"}, u"doc.text.fill", neutralBadge, neutralBadge);
        add({u"swift", u"py", u"js", u"ts", u"json", u"xml", u"yaml", u"yml"},
            u"chevron.left.forwardslash.chevron.right", purple, neutralBadge);
        add({u"xlsx", u"xls", u"numbers", u"ods"}, u"tablecells", success, success);
        add({u"pptx", u"ppt", u"key", u"odp"}, u"rectangle.on.rectangle", warning, purple);
        add({u"jpg", u"jpeg", u"png", u"tif", u"tiff", u"heic"}, u"photo", warning, neutralBadge);
        add({u"rtf", u"rtfd"}, u"doc.text.image", teal, neutralBadge);
        add({u"html", u"htm"}, u"globe", teal, neutralBadge);
        return table;
    }();
    // Lookup uses the lower-cased type, so "PDF" and "pdf" both find the richtext style in the
    // error colour; anything unlisted gets the generic style.
    const auto found = styles.constFind(fileType.toLower());
    return found == styles.cend() ? generic : *found;
}

QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

}

namespace FileTypeStyle {

QString icon(const QString &fileType)
{
    return styleFor(fileType).icon;
}

const AdaptiveColor &iconColor(const QString &fileType)
{
    return *styleFor(fileType).iconColor;
}

const AdaptiveColor &badgeColor(const QString &fileType)
{
    return *styleFor(fileType).badgeColor;
}

BadgeLook badgeLook(const QString &fileType, bool emphasized, bool increasedProminence, const QPalette &palette)
{
    QColor foreground;
    // The selected-row case wins over emphasis: a badge that is both takes the highlighted-text
    // colour.
    if (increasedProminence)
        foreground = palette.color(QPalette::Active, QPalette::HighlightedText);
    else if (emphasized)
        foreground = VeltoraColors::textPrimary.resolved(palette);
    else
        foreground = badgeColor(fileType).resolved(palette);
    // withOpacity replaces the colour's alpha, so an emphasized badge has a fill of the foreground
    // at 8% and an outline at 32%; a prominent one fills with black at 10% instead.
    return {
        .text = fileType.toUpper(),
        .foreground = foreground,
        .fill = increasedProminence ? withOpacity(Qt::black, 0.10f) : withOpacity(foreground, 0.08f),
        .outline = withOpacity(foreground, emphasized ? 0.32f : 0.18f),
    };
}

}
