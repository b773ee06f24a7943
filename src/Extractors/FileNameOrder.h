#pragma once

#include <QStringView>

#include <memory>

struct UCollator;

// The order in which a file manager lists names: by the rules of the current locale,
// ignoring case, with runs of digits compared by their value ("part9" before "part10").
// Qt's own collator cannot stand in: it ignores its numeric mode in the C locale, which
// is what a worker process started without a language setting runs in. One instance
// serves one thread.
class FileNameOrder {
public:
    FileNameOrder();
    ~FileNameOrder();
    FileNameOrder(const FileNameOrder &) = delete;
    FileNameOrder &operator=(const FileNameOrder &) = delete;

    // Negative, zero or positive as left sorts before, with or after right; zero only for
    // identical names.
    int compare(QStringView left, QStringView right) const;

private:
    struct CollatorDeleter {
        void operator()(UCollator *collator) const;
    };
    std::unique_ptr<UCollator, CollatorDeleter> m_collator;
};
