#pragma once

#include <QString>
#include <QStringView>

// E-mail bodies that arrive as HTML, made plain text for the index without a full HTML
// parser: comments, scripts and styles dropped, every tag removed, block-level tags turned
// into line breaks, character references decoded and white space tidied (a run of empty
// lines becomes one). Works on user-perceived characters, so a "<" or "&" that carries a
// combining mark is text, not markup. Stateless; safe on any thread.
namespace MailHTMLStripper {

// Never fails: markup it cannot make sense of stays as text.
QString plainText(QStringView html);

}
