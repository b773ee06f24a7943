/*
 * Builds the About box as a QMessageBox whose rich-text body joins the display name, the version
 * and build strings fixed at compile time, the credit and the notice.
 */
#include "App/Shell/AboutDialog.h"

#include "App/Views/Logo/ApplicationIdentity.h"
#include "Model/AppPaths.h"

const QString AboutDialog::credit = QStringLiteral("Intelligent document search and indexing for Linux.");
const QString AboutDialog::notice = QStringLiteral("Copyright © the Marovi developers.");

namespace {

constexpr int iconSize = 64;

}

AboutDialog::AboutDialog(QWidget *parent)
    : QMessageBox(parent)
{
    const QString name = AppPaths::displayName();
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About %1").arg(name));
    setIconPixmap(ApplicationIdentity::windowIcon().pixmap(iconSize, iconSize));
    setTextFormat(Qt::RichText);
    // Every inserted value is HTML-escaped because the text format is rich text, so any markup
    // characters in them show literally.
    setText(QStringLiteral("<h3>%1</h3><p>Version %2 (%3)</p><p>%4</p><p><small>%5</small></p>")
                .arg(name.toHtmlEscaped(), version().toHtmlEscaped(), build().toHtmlEscaped(),
                     credit.toHtmlEscaped(), notice.toHtmlEscaped()));
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
}

QString AboutDialog::version()
{
    return QStringLiteral(MAROVI_VERSION);
}

QString AboutDialog::build()
{
    return QStringLiteral(MAROVI_BUILD_NUMBER);
}

AboutDialog *AboutDialog::openOver(QWidget *parent)
{
    // The box goes over parent's top-level window, or has no parent. With WA_DeleteOnClose and the
    // non-blocking open(), the caller need not delete it, and the returned pointer is valid only
    // until the box closes.
    auto *dialog = new AboutDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
