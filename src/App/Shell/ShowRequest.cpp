/*
 * Writes and reads the one-line request a launch sends the running instance. encode puts the verb
 * first, then each non-empty field as name=value with the value percent-encoded, then a newline.
 * parse undoes this, and both sides pass each value through LaunchActivation::kept.
 */
#include "App/Shell/ShowRequest.h"

#include <QList>

namespace {

constexpr char verb[] = "show";
constexpr char startupIdField[] = "startup-id";
constexpr char activationTokenField[] = "activation-token";

}

namespace ShowRequest {

QByteArray encode(const LaunchActivation &launch)
{
    QByteArray line = verb;
    const auto append = [&line](const char *field, const QByteArray &value) {
        // An empty value adds no field, so with neither value the line is the bare "show\n".
        if (!value.isEmpty())
            line += ' ' + QByteArray(field) + '=' + value.toPercentEncoding();
    };
    append(startupIdField, LaunchActivation::kept(launch.startupId));
    append(activationTokenField, LaunchActivation::kept(launch.activationToken));
    return line + '\n';
}

std::optional<LaunchActivation> parse(const QByteArray &line)
{
    if (line.size() > maxLength || !line.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> words = line.chopped(1).split(' ');
    if (words.constFirst() != verb)
        return std::nullopt;
    LaunchActivation launch;
    for (qsizetype at = 1; at < words.size(); ++at) {
        // Percent encoding leaves no '=' inside a value, so the first '=' splits the name from the
        // value; a word with no '=' is skipped, not rejected.
        const qsizetype equals = words[at].indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray field = words[at].left(equals);
        const QByteArray value = LaunchActivation::kept(QByteArray::fromPercentEncoding(words[at].mid(equals + 1)));
        if (field == startupIdField)
            launch.startupId = value;
        else if (field == activationTokenField)
            launch.activationToken = value;
    }
    return launch;
}

}
