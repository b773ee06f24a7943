#include "Extractors/TesseractTextRecognizer.h"

#include "Extractors/GreyImage.h"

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
// region inactive instead. This module's libraries are not in the global scope, so libgomp
// is asked for by name, and only when Tesseract already brought it in: Tesseract built
// without OpenMP has no such library.
void keepOpenMPSingleThreaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void *const openMP = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!openMP)
            return;
        using SetMaxActiveLevels = void (*)(int);
        if (const auto set = reinterpret_cast<SetMaxActiveLevels>(::dlsym(openMP, "omp_set_max_active_levels")))
            set(0);
        ::dlclose(openMP);
    });
}

// Tesseract asks between words; the answer ends recognition of the page early.
bool askIsCancelled(void *test, int)
{
    return (*static_cast<const TextRecognitionEngine::CancellationTest *>(test))();
}

}

std::unique_ptr<TesseractTextRecognizer> TesseractTextRecognizer::create(bool accurate, const QString &languages)
{
    keepOpenMPSingleThreaded();
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Word lists can only be chosen while the model loads. Diagnostics go nowhere: the
    // worker's standard error is for its own failures.
    std::vector<std::string> names {"debug_file"};
    std::vector<std::string> values {"/dev/null"};
    if (!accurate) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    if (engine->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false)
        != 0)
        return nullptr;
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    return std::unique_ptr<TesseractTextRecognizer>(new TesseractTextRecognizer(std::move(engine)));
}

TesseractTextRecognizer::TesseractTextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine)
    : m_engine(std::move(engine))
{
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    m_engine->End();
}

std::optional<QString> TesseractTextRecognizer::recognize(const QImage &image, const CancellationTest &isCancelled)
{
    if (image.isNull())
        return QString();
    const QImage grey = image.format() == QImage::Format_Grayscale8 ? image
                                                                     : image.convertToFormat(QImage::Format_Grayscale8);
    return recognizeGrey(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine(),
                         qRound(grey.dotsPerMeterX() * 0.0254), isCancelled);
}

std::optional<QString> TesseractTextRecognizer::recognize(const GreyImage &image, const CancellationTest &isCancelled)
{
    if (image.width < 1 || image.height < 1 || image.bytesPerLine < image.width
        || image.pixels.size() < image.bytesPerLine * image.height)
        return QString();
    return recognizeGrey(reinterpret_cast<const uchar *>(image.pixels.constData()), image.width, image.height,
                         image.bytesPerLine, image.dotsPerInch, isCancelled);
}

std::optional<QString> TesseractTextRecognizer::recognizeGrey(const uchar *pixels, int width, int height,
                                                              qsizetype bytesPerLine, int dotsPerInch,
                                                              const CancellationTest &isCancelled)
{
    m_engine->SetImage(pixels, width, height, 1, int(bytesPerLine));
    if (dotsPerInch > 0)
        m_engine->SetSourceResolution(dotsPerInch);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = askIsCancelled;
    monitor.cancel_this = const_cast<CancellationTest *>(&isCancelled);
    const int status = m_engine->Recognize(&monitor);
    if (status != 0) {
        m_engine->Clear();
        return std::nullopt;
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
