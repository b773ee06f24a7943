#pragma once

#include <QStringList>
#include <QtGlobal>

// One of the modules that hold the extractors' heavy libraries: Poppler and libqpdf, Qt's
// image readers (and with them Qt Gui), libheif, Tesseract, libxml2, SQLite (for Outlook's
// database). A worker starts without any of them, and only a file that needs one pays for
// loading it, as Qt loads its plugins.
//
// A module is the file "<name>.so" beside the running executable, where the worker
// executables are too. A development build also looks in the build's own module folder,
// for programs that run from elsewhere in the build tree (tests, benchmarks). A loaded
// module is never unloaded: what it made may live until the process ends.
class ExtractorModule {
public:
    static const ExtractorModule pdf;
    static const ExtractorModule pdfDictionaries;
    static const ExtractorModule images;
    static const ExtractorModule heifImages;
    static const ExtractorModule textRecognition;
    static const ExtractorModule xml;
    static const ExtractorModule outlook;

    constexpr ExtractorModule(const char *name, const char *capability)
        : m_name(name)
        , m_capability(capability)
    {
    }

    // The folders looked in, in order.
    static QStringList folders();

    // The module's exported function, the module loaded on first use. Thread-safe.
    // Throws ExtractionError "<Capability> is unavailable: the module <name>.so is missing
    // or cannot be loaded." when no folder holds a module that loads and exports it.
    template<typename Function>
    Function function(const char *symbol) const
    {
        return reinterpret_cast<Function>(resolve(symbol));
    }
    // The same, looking in the given folders only.
    template<typename Function>
    Function function(const char *symbol, const QStringList &searched) const
    {
        return reinterpret_cast<Function>(resolve(symbol, searched));
    }

    QString fileName() const;

    // Loads the module now, with every symbol bound, where resolve would find it; false when
    // no folder holds one that loads. A process that forks workers loads what most files
    // need before it forks, so that no worker pays for loading and binding it again.
    bool load() const;

private:
    QFunctionPointer resolve(const char *symbol) const;
    QFunctionPointer resolve(const char *symbol, const QStringList &searched) const;
    QFunctionPointer find(const char *symbol, const QString &folder) const;

    const char *m_name;
    // What stops working without the module, as the error sentence begins.
    const char *m_capability;
};
