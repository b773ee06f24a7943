#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Preview/WebPreviewStartup.h"
#include "App/Views/Logo/ApplicationIdentity.h"
#include "App/Views/Theme/AppearanceController.h"
#include "App/Views/Theme/DesktopColorScheme.h"
#include "Model/AppPreferences.h"
#include "Store/SQLiteConnection.h"
#include "Support/DebugConsole.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <exception>

// Draws every view of the interface in named states to pictures, for looking at by eye:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session marovi-ui-tour --out DIR [--only NAME]
// The views draw from a fixture data folder of their own (a fresh temporary folder, or
// --data DIR, which must not hold an index yet), with settings of their own.
int main(int argc, char *argv[])
{
    // The tour's settings and data never mix with a person's own.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/marovi-ui-tour-XXXXXX"));
    QString dataDirectory = scratch.filePath(QStringLiteral("data"));
    for (int index = 1; index + 1 < argc; ++index) {
        if (QByteArray(argv[index]) == "--data")
            dataDirectory = QString::fromLocal8Bit(argv[index + 1]);
    }
    qputenv("VELTORA_DATA_DIR", QDir(dataDirectory).absolutePath().toUtf8());
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    SQLiteConnection::configureLibrary();
    // The web engine's renderer sandbox refuses to start as root, as the tour often runs; the
    // tour shows only pages of its own fixtures.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPreviewStartup::prepareApplication();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    ApplicationIdentity::apply();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws each view of Marovi in named states to NN-view-state.png."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only the state NAME, or the states of view NAME."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Fixture data folder to create."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("list"), QStringLiteral("Lists the states and ends.")});
    parser.process(app);

    UiTour tour;
    registerAllStates(tour);
    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("list"))) {
        for (const QString &name : tour.names())
            out << name << Qt::endl;
        return 0;
    }
    if (!parser.isSet(QStringLiteral("out"))) {
        QTextStream(stderr) << "marovi-ui-tour: --out DIR is required\n";
        return 2;
    }

    try {
        AppPreferences preferences(QDir(scratch.path()).filePath(QStringLiteral("settings.json")));
        DesktopColorScheme desktop(QDBusConnection::sessionBus());
        AppearanceController appearance(preferences, desktop);
        DebugConsole console(nullptr, preferences);
        const UiTourFixture fixture = UiTourFixture::build(dataDirectory);
        UiTourFixture::logConsoleLines(console);
        out << "fixture: " << fixture.documents << " documents in " << fixture.dataDirectory << Qt::endl;

        const UiTourContext context {preferences, fixture, console};
        const int written = tour.run(context, parser.value(QStringLiteral("out")), parser.value(QStringLiteral("only")));
        if (written < 0)
            return 1;
        if (written == 0) {
            QTextStream(stderr) << "marovi-ui-tour: no state is named " << parser.value(QStringLiteral("only")) << '\n';
            return 2;
        }
        return 0;
    } catch (const std::exception &error) {
        QTextStream(stderr) << "marovi-ui-tour: " << error.what() << '\n';
        return 1;
    }
}
