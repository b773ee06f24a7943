#pragma once

#include "Model/EnumText.h"

#include <QString>

// The extraction state of one document, as stored in the documents table and in JSON.
enum class ExtractionStatus {
    indexed,
    skipped,
    failed,
    ignored,
};

QString toString(ExtractionStatus status);
template<>
std::optional<ExtractionStatus> fromString<ExtractionStatus>(QStringView text);
