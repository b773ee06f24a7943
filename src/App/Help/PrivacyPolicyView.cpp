/*
 * Builds the privacy window. paragraphs reads the notice file as UTF-8 and splits it at blank
 * lines. paragraphLabel turns each piece into a label, and the labels stack inside a vertical
 * scroll area. Below a divider, a footer holds the offline note, two link labels and Done. The
 * default constructor shows the bundled resource, while the other constructor takes any path. If
 * the file cannot be read, two fallback paragraphs are shown instead of an empty window.
 */
#include "App/Help/PrivacyPolicyView.h"

#include "App/Help/HelpDivider.h"
#include "App/Help/HelpLinkLabel.h"
#include "App/Help/HelpSupport.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/VeltoraColors.h"
#include "Model/VeltoraResources.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

PrivacyPolicyView::PrivacyPolicyView(QWidget *parent)
    : PrivacyPolicyView(bundledNoticePath(), parent)
{
}

PrivacyPolicyView::PrivacyPolicyView(QString noticePath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("privacy-policy"));
    setWindowTitle(tr("Marovi Privacy"));
    setMinimumSize(minimumContentSize);
    resize(defaultSize);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("privacy.content"));
    // Resizable content lets the labels take the viewport's width, which their word wrap needs.
    // With the horizontal bar off, long lines wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    for (const QString &paragraph : paragraphs(noticePath))
        column->addWidget(paragraphLabel(paragraph, content));
    // The stretch takes the spare height, so a short notice sits at the top instead of being
    // spread down the window.
    column->addStretch(1);
    scroll->setWidget(content);

    auto *line = new HelpDivider(Qt::Horizontal, this);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    auto *offline = new QLabel(tr("Available offline"), this);
    offline->setFont(ControlFonts::systemFont(font(), 10));
    AdaptiveTextColor::attach(offline, VeltoraColors::textSecondary);
    footer->addWidget(offline);
    footer->addStretch(1);
    const QString address = QLatin1String(onlinePolicyAddress);
    auto *online = new HelpLinkLabel(tr("Online Policy"), address,
                                     tr("Open the current policy on %1").arg(QUrl(address).host()), this);
    online->setObjectName(QStringLiteral("privacy.onlinePolicy"));
    footer->addWidget(online);
    const QString support = QLatin1String(HelpSupport::supportAddress);
    auto *contact = new HelpLinkLabel(tr("Contact Support"), QStringLiteral("mailto:") + support,
                                      tr("Email %1 using your mail app").arg(support), this);
    contact->setObjectName(QStringLiteral("privacy.contactSupport"));
    footer->addWidget(contact);
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("privacy.done"));
    // Closing also deletes the window when its opener has set WA_DeleteOnClose, as HelpWindows
    // does.
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    footer->addWidget(done);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(line);
    layout->addLayout(footer);

    auto *close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // With a window shortcut context, Escape works from any widget in this window. Adding the
    // action to the window itself means it needs no menu.
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

QString PrivacyPolicyView::bundledNoticePath()
{
    return VeltoraResources::path(QStringLiteral("PrivacyPolicy"), QStringLiteral("md"));
}

QStringList PrivacyPolicyView::paragraphs(const QString &noticePath)
{
    QFile file(noticePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // A stateless decoder keeps nothing between calls, so after this single decode, hasError
        // reports any invalid byte sequence in the whole file.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // Both a read error and invalid UTF-8 fall through to the fallback text. An empty but
        // readable file splits into an empty list, so the window shows no paragraphs.
        if (file.error() == QFileDevice::NoError && !decoder.hasError())
            return text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    }
    return {tr("The bundled privacy notice could not be opened."),
            tr("See %1 for the website privacy notice.").arg(QLatin1String(onlinePolicyAddress))};
}

QWidget *PrivacyPolicyView::paragraphLabel(const QString &paragraph, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain-text format shows Markdown markers such as asterisks literally and never interprets
    // the notice as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The two prefixes never overlap, because "## " has '#' where "# " has a space. For example,
    // "# Privacy" becomes the title "Privacy" once mid(2) drops the marker.
    if (paragraph.startsWith(QLatin1String("# "))) {
        label->setObjectName(QStringLiteral("privacy.title"));
        label->setText(paragraph.mid(2));
        label->setFont(ControlFonts::systemFont(font(), 26, QFont::Bold));
        ViewAccessibility::markHeading(label);
        return label;
    }
    if (paragraph.startsWith(QLatin1String("## "))) {
        label->setObjectName(QStringLiteral("privacy.heading"));
        label->setText(paragraph.mid(3));
        label->setFont(ControlFonts::systemFont(font(), 15, QFont::Bold));
        ViewAccessibility::markHeading(label);
        // A section heading stands a little further from what comes before it.
        label->setContentsMargins(0, 8, 0, 0);
        return label;
    }
    label->setObjectName(QStringLiteral("privacy.body"));
    label->setText(paragraph);
    label->setFont(ControlFonts::systemFont(font(), 13));
    return label;
}
