#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// The system's command-line tools that read documents for the extractors, each run through
// a CommandRunning with fixed arguments, the file's path last, and a time-out in seconds;
// its standard output is the document's text. Failing runs (a non-zero exit, a time-out,
// output past the runner's cap) are the caller's to handle.
namespace SystemTextTools {

struct Tool {
    // Absolute: tools are never looked up in PATH.
    QString executable;
    // The arguments that come before the file's path.
    QStringList leadingArguments;
    double timeout;

    QStringList arguments(const QString &path) const { return leadingArguments + QStringList{path}; }
    // The name that diagnostics and log lines give the tool.
    QString name() const;
};

// Legacy Word documents: antiword with its UTF-8 mapping and no line wrapping, then catdoc.
const Tool &antiword();
const Tool &catdoc();
// Runs of printable characters anywhere in a file, the WordPerfect extractor's last resort.
const Tool &strings();
// The importers that stand in for the platform's document metadata importers: Excel and
// PowerPoint 97-2003 through catdoc's tools, Pages, Numbers and Keynote through
// libetonyek's.
const Tool &xls2csv();
const Tool &catppt();
const Tool &pages2text();
const Tool &numbers2text();
const Tool &key2text();

// A tool's standard output as text: UTF-8, with every invalid sequence replaced by
// U+FFFD, so decoding never fails.
QString decodedOutput(QByteArrayView output);

// The index's one-line form: NUL as a space, every run of white space one space, none at
// either end.
QString cleanedText(QStringView text);

}
