#pragma once

#include "App/Preview/FileMetadataValue.h"

#include <QString>

// The metadata a document keeps inside itself, plus the comment a file manager keeps beside
// it, as raw attribute values: a PDF's document information, an Office Open XML file's core
// and application properties, an OpenDocument file's meta.xml. Attributes a format lacks
// stay absent.
struct FileMetadataItem {
    FileMetadataValue authors;
    FileMetadataValue title;
    FileMetadataValue subject;
    FileMetadataValue keywords;
    FileMetadataValue comment;
    FileMetadataValue numberOfPages;

    // Reads by the file name's extension; a damaged document or one of another kind gives
    // only what lies beside it. Never fails. Blocking: opens the document.
    static FileMetadataItem read(const QString &path);
};
