#include "App/Help/HelpLinkLabel.h"

#include <QEvent>

HelpLinkLabel::HelpLinkLabel(const QString &text, const QString &url, const QString &toolTip, QWidget *parent)
    : QLabel(parent)
    , m_text(text)
    , m_url(url)
{
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setToolTip(toolTip);
    setAccessibleName(text);
    showLink();
}

void HelpLinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showLink();
}

void HelpLinkLabel::showLink()
{
    // Rich text takes a link's colour once, when it reads the text; the colour is named here
    // so that it is the palette's of this moment.
    setText(QStringLiteral("<a href=\"%1\" style=\"color: %2\">%3</a>")
                .arg(m_url.toHtmlEscaped(), palette().color(QPalette::Link).name(), m_text.toHtmlEscaped()));
}
