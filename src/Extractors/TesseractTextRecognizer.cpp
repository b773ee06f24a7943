#include "Extractors/TesseractTextRecognizer.h"

#include "Model/ExtractionError.h"
#include "Support/CancellationToken.h"

#include <QImage>
#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// Tesseract's LSTM opens an OpenMP parallel region for every time step of every line.
// One worker recognises one page at a time, and several workers may run at once: extra
// threads only compete for the same cores, and libgomp's spinning waits turn that into
// slowdowns of two orders of magnitude on a busy machine. OMP_THREAD_LIMIT=1 says so, but
// libgomp reads it only while it loads, so the running process makes every parallel
// region inactive instead. Tesseract built without OpenMP has no such function.
void keepOpenMPSingleThreaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using SetMaxActiveLevels = void (*)(int);
        if (const auto set = reinterpret_cast<SetMaxActiveLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            set(0);
    });
}

// Tesseract asks between words; the answer ends recognition of the page early.
bool isCancelled(void *token, int)
{
    return static_cast<const CancellationToken *>(token)->isCancelled();
}

}

TesseractTextRecognizer::TesseractTextRecognizer(bool accurate, const QString &languages)
    : m_engine(std::make_unique<tesseract::TessBaseAPI>())
{
    keepOpenMPSingleThreaded();
    // Word lists can only be chosen while the model loads. Diagnostics go nowhere: the
    // worker's standard error is for its own failures.
    std::vector<std::string> names {"debug_file"};
    std::vector<std::string> values {"/dev/null"};
    if (!accurate) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    if (m_engine->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                       false)
        != 0)
        throw ExtractionError(QStringLiteral("Text recognition is unavailable: the Tesseract data for \"%1\" could not "
                                             "be loaded.")
                                  .arg(languages));
    m_engine->SetPageSegMode(tesseract::PSM_AUTO);
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    m_engine->End();
}

QString TesseractTextRecognizer::recognize(const QImage &image)
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    if (image.isNull())
        return {};
    const QImage grey = image.format() == QImage::Format_Grayscale8 ? image
                                                                     : image.convertToFormat(QImage::Format_Grayscale8);
    m_engine->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    const int dotsPerInch = qRound(grey.dotsPerMeterX() * 0.0254);
    if (dotsPerInch > 0)
        m_engine->SetSourceResolution(dotsPerInch);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = isCancelled;
    monitor.cancel_this = const_cast<CancellationToken *>(&token);
    const int status = m_engine->Recognize(&monitor);
    token.throwIfCancelled();
    if (status != 0) {
        m_engine->Clear();
        throw ExtractionError(QStringLiteral("Text recognition failed on a page image."));
    }

    QStringList lines;
    const std::unique_ptr<tesseract::ResultIterator> line(m_engine->GetIterator());
    if (line) {
        do {
            const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString trimmed = QString::fromUtf8(text.get()).trimmed();
            if (!trimmed.isEmpty())
                lines.append(trimmed);
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    m_engine->Clear();
    return lines.join(u'\n');
}
