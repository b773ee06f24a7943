#pragma once

class AnyDocumentExtractor;
class ExtractionRegistry;

// The one table of extractors the system uses, in two forms with the same keys, the same
// extensions and the same parser versions: in-process (what a worker runs) and isolated
// (what the application runs, every extraction in a worker process), so what is stored
// about a file does not depend on where it was read.
namespace StandardExtractionRegistry {

ExtractionRegistry make(bool isolated);

// The same extensions and parser version; every extraction goes to a new worker process
// started from ExtractionWorker::executablePath(), not deep, with the launcher's default
// time-out, and the worker picks its own extractor by the file's extension.
AnyDocumentExtractor isolating(const AnyDocumentExtractor &extractor);

}
