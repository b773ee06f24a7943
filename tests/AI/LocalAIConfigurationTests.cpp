#include "App/AI/LocalAIConfiguration.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"

#include <gtest/gtest.h>

namespace {

const QString endpointKey = QStringLiteral("veltora.ollamaEndpoint");

class LocalAIConfigurationTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    AppPreferences m_preferences{m_folder.filePath(QStringLiteral("settings.json"))};
};

QString warningFor(const QString &stored)
{
    return QLatin1String("Stored Ollama endpoint \"") + stored
        + QLatin1String("\" is invalid; using http://127.0.0.1:11434 instead.");
}

}

TEST_F(LocalAIConfigurationTest, AStoredEndpointCountsOnlyWhenItIsALoopbackURL)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QString endpoint;
        bool warns;
    };
    const QString fallback = QStringLiteral("http://127.0.0.1:11434");
    const Case cases[] = {
        {"nothing stored", std::nullopt, fallback, false},
        {"empty", QString(), fallback, false},
        {"only spaces", QStringLiteral("   \n"), fallback, false},
        {"localhost on another port", QStringLiteral("http://localhost:8080"), QStringLiteral("http://localhost:8080"),
         false},
        {"IPv6 loopback with a path", QStringLiteral("http://[::1]:11434/ollama"),
         QStringLiteral("http://[::1]:11434/ollama"), false},
        {"capital scheme and host", QStringLiteral("HTTP://LOCALHOST:11434"), QStringLiteral("http://localhost:11434"),
         false},
        {"https on loopback", QStringLiteral("https://127.0.0.1:11434"), QStringLiteral("https://127.0.0.1:11434"),
         false},
        {"another host", QStringLiteral("http://192.168.1.20:11434"), fallback, true},
        {"a file URL", QStringLiteral("file:///tmp/ollama"), fallback, true},
        {"a user name", QStringLiteral("http://me@localhost:11434"), fallback, true},
        {"a password", QStringLiteral("http://me:secret@127.0.0.1:11434"), fallback, true},
        {"the unspecified address", QStringLiteral("http://0.0.0.0:11434"), fallback, true},
        {"a host name that only starts like localhost", QStringLiteral("http://localhost.example.com"), fallback, true},
        {"no scheme", QStringLiteral("localhost:11434"), fallback, true},
        {"surrounding spaces", QStringLiteral(" http://localhost:11434 "), fallback, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (test.stored)
            m_preferences.setString(endpointKey, *test.stored);
        else
            m_preferences.removeValue(endpointKey);

        const LocalAIConfiguration configuration = LocalAIConfiguration::current(m_preferences);

        EXPECT_EQ(configuration.endpoint, QUrl(test.endpoint));
        if (test.warns)
            EXPECT_EQ(configuration.endpointWarning, warningFor(*test.stored));
        else
            EXPECT_EQ(configuration.endpointWarning, std::nullopt);
    }
}

TEST_F(LocalAIConfigurationTest, AChangedSettingCountsFromTheNextRead)
{
    m_preferences.setString(endpointKey, QStringLiteral("http://localhost:1234"));
    EXPECT_EQ(LocalAIConfiguration::current(m_preferences).endpoint, QUrl(QStringLiteral("http://localhost:1234")));
    m_preferences.setString(endpointKey, QStringLiteral("http://localhost:5678"));
    EXPECT_EQ(LocalAIConfiguration::current(m_preferences).endpoint, QUrl(QStringLiteral("http://localhost:5678")));
}

TEST(LocalAIConfigurationPathTest, RequestPathsAreAppendedToTheEndpointsOwnPath)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/api/tags"},
        {"http://127.0.0.1:11434/", "http://127.0.0.1:11434/api/tags"},
        {"http://localhost:8080/ollama", "http://localhost:8080/ollama/api/tags"},
        {"http://localhost:8080/ollama/", "http://localhost:8080/ollama/api/tags"},
    };
    for (const auto &[endpoint, url] : cases)
        EXPECT_EQ(LocalAIConfiguration::requestUrl(QUrl(QString::fromLatin1(endpoint)), u"api/tags"),
                  QUrl(QString::fromLatin1(url)));
}
