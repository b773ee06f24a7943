// The Outlook module's entry point (see ExtractorModule).
#include "Store/OutlookMessageDatabase.h"

#include <type_traits>

// Exported with C linkage so the module loader can find it by a plain name; it only forwards to
// OutlookMessageDatabase::mailRow.
extern "C" Q_DECL_EXPORT std::optional<OutlookMessageDatabase::MailRow>
maroviLookUpOutlookMailRow(const QString &databasePath, const QString &pathToDataFile,
                           const OutlookMessageDatabase::CancellationTest &isCancelled)
{
    return OutlookMessageDatabase::mailRow(databasePath, pathToDataFile, isCancelled);
}

// Compilation fails if this signature stops matching the Lookup type the resolved symbol is used
// as.
static_assert(std::is_same_v<decltype(&maroviLookUpOutlookMailRow), OutlookMessageDatabase::Lookup>);
