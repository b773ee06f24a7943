/*
 * Holds each tool's fixed description as a function-local static, built on the first call and
 * returned by reference for the rest of the process. Two thin wrappers decode and clean a tool's
 * output.
 */
#include "Extractors/SystemTextTools.h"

#include "Model/TextUtilities.h"

#include <QFileInfo>

namespace SystemTextTools {

namespace {

// The converters get the time a document conversion takes; strings only scans bytes.
constexpr double conversionTimeout = 30;
constexpr double stringsTimeout = 15;

}

QString Tool::name() const
{
    // The file name of the absolute path: "xls2csv" for "/usr/bin/xls2csv".
    return QFileInfo(executable).fileName();
}

const Tool &antiword()
{
    static const Tool tool{QStringLiteral("/usr/bin/antiword"),
                           {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"), QStringLiteral("0")},
                           conversionTimeout};
    return tool;
}

const Tool &catdoc()
{
    // catdoc, xls2csv and catppt share the arguments "-d utf-8", which ask for UTF-8 output.
    static const Tool tool{QStringLiteral("/usr/bin/catdoc"), {QStringLiteral("-d"), QStringLiteral("utf-8")},
                           conversionTimeout};
    return tool;
}

const Tool &strings()
{
    // "-a" makes strings scan the whole file, not only some of its sections.
    static const Tool tool{QStringLiteral("/usr/bin/strings"), {QStringLiteral("-a")}, stringsTimeout};
    return tool;
}

const Tool &xls2csv()
{
    static const Tool tool{QStringLiteral("/usr/bin/xls2csv"), {QStringLiteral("-d"), QStringLiteral("utf-8")},
                           conversionTimeout};
    return tool;
}

const Tool &catppt()
{
    static const Tool tool{QStringLiteral("/usr/bin/catppt"), {QStringLiteral("-d"), QStringLiteral("utf-8")},
                           conversionTimeout};
    return tool;
}

const Tool &pages2text()
{
    // The libetonyek tools take no leading arguments, so the file's path is their only argument.
    static const Tool tool{QStringLiteral("/usr/bin/pages2text"), {}, conversionTimeout};
    return tool;
}

const Tool &numbers2text()
{
    static const Tool tool{QStringLiteral("/usr/bin/numbers2text"), {}, conversionTimeout};
    return tool;
}

const Tool &key2text()
{
    static const Tool tool{QStringLiteral("/usr/bin/key2text"), {}, conversionTimeout};
    return tool;
}

QString decodedOutput(QByteArrayView output)
{
    return QString::fromUtf8(output);
}

QString cleanedText(QStringView text)
{
    return TextUtilities::normalizedIndexText(text.toString());
}

}
