#pragma once

#include <QByteArray>
#include <QString>

// Turns a converter's HTML into the page a preview shows: a content-security policy that
// forbids scripts, every load but inline styles and data: images, form submission and base
// changes, then a page style of a letter-sized white sheet on a grey desk, inserted as the
// first content of the head. Nothing else of the converter's output changes: the policy,
// not a rewrite, keeps its scripts and links inert.
namespace DocumentPreviewHTML {

inline constexpr qsizetype maximumInputSize = 33'554'432;

// The policy's meta element, the first line of the head block.
QString contentSecurityPolicy();
// page with the policy as the first content of its head, in a head of its own before the
// body tag (or at the start) when it has none. For pages built here from untrusted parts,
// such as a mail message's own HTML body, that are not a converter's output.
QString withContentSecurityPolicy(const QString &page);
// The 662-byte block inserted after the head tag.
QString headBlock();

// Throws ExtractionError "The document converter did not return a readable preview." for
// input over maximumInputSize bytes, not valid UTF-8, without a bare "<head>" or without
// "<body" (tags matched without regard to case).
QString prepare(const QByteArray &converterOutput);

} // namespace DocumentPreviewHTML
