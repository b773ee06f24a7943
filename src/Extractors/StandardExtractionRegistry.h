#pragma once

#include "Extractors/ExtractionWorker.h"

#include <memory>

class AnyDocumentExtractor;
class DocumentExtractor;
class ExtractionRegistry;

// The one table of extractors the system uses, in two forms with the same keys, the same
// extensions and the same parser versions: in-process (what a worker runs) and isolated
// (what the application runs, every extraction in a worker process), so what is stored
// about a file does not depend on where it was read.
namespace StandardExtractionRegistry {

// start says how the isolated form's workers come to exist; the in-process form ignores it.
ExtractionRegistry make(bool isolated,
                        ExtractionWorker::WorkerStart start = ExtractionWorker::WorkerStart::keptBetweenFiles);

// The in-process extractor of the table for a lower-case extension, or null: what a worker
// runs on its own thread, without the background work and time limit of the registry's
// form (the application keeps the time of every worker it starts).
std::shared_ptr<const DocumentExtractor> inProcessExtractor(const QString &extension);

// The same extensions and parser version; every extraction goes to a worker process
// started from ExtractionWorker::executablePath() as start says, not deep, with the
// launcher's default time-out, and the worker picks its own extractor by the file's
// extension.
AnyDocumentExtractor isolating(const AnyDocumentExtractor &extractor,
                               ExtractionWorker::WorkerStart start = ExtractionWorker::WorkerStart::keptBetweenFiles);

}
