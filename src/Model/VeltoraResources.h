#pragma once

#include <QString>

// The application's own resources (its icon, the privacy notice "PrivacyPolicy.md", the
// help text) are compiled into the executable as Qt resources under ":/veltora/". There is
// no bundle to look for beside or inside the application: a resource is linked in with the
// executable or missing from the build, and the build is what the start-up check reports.
namespace VeltoraResources {

// The resource path of `name` with its type as the file extension: ":/veltora/<name>.<type>".
QString path(const QString &name, const QString &type);

// Whether this executable carries the resource.
bool contains(const QString &name, const QString &type);

}
