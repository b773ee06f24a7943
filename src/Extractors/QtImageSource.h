#pragma once

#include "Extractors/ImageSource.h"

#include <QImageReader>

#include <memory>

class QFile;

// The images module's sources: JPEG, PNG and TIFF files through Qt's image readers (TIFF
// from qt6-image-formats-plugins), the format told from the content alone. Frames of a multi-page TIFF are reached by
// jumping to them, so a frame answered from elsewhere is never decoded.
class QtImageSource final : public ImageSource {
public:
    // Nothing when the content is none of the three formats or its header is unreadable.
    static std::unique_ptr<QtImageSource> open(std::unique_ptr<QFile> file);
    ~QtImageSource() override;

    int frameCount() override;
    std::optional<QSize> frameSize(int frame) override;
    std::shared_ptr<const QImage> thumbnail(int frame, int longestSide) override;

private:
    explicit QtImageSource(std::unique_ptr<QFile> file);
    bool moveTo(int frame);

    // Declared before the reader, which reads from it, so it outlives the reader.
    std::unique_ptr<QFile> m_file;
    QImageReader m_reader;
    int m_frameCount = 1;
};
