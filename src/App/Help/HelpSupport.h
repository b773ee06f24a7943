#pragma once

#include <QString>
#include <QUrl>

// The support values the help and the privacy notice show: the support mailbox and the
// application-information text a person copies into a support message.
namespace HelpSupport {

inline constexpr const char *supportAddress = "support@marovi.app";

// "mailto:" the support address, with the subject "Marovi support".
QUrl emailUrl();

struct AppIdentity {
    QString version;
    QString build;
    QString system;
};

// This build's version and build number (from the build configuration) and the running
// system's pretty name.
AppIdentity currentIdentity();

// Two lines: "Marovi <version> (build <build>)" and the system's name. A value that is
// empty reads "Unknown".
QString appInfo(const AppIdentity &identity);
QString appInfo();

}
