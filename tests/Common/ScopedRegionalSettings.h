#pragma once

#include <QByteArray>

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>

// The locale and time-zone variables of the process as a person's session sets them, for
// the lifetime of this object; an absent value leaves the variable unset. The C library
// reads TZ again at once, and every variable is put back as it was at the end.
class ScopedRegionalSettings {
public:
    struct Values {
        const char *lcAll = nullptr;
        const char *lcTime = nullptr;
        const char *lang = nullptr;
        const char *tz = nullptr;
    };

    explicit ScopedRegionalSettings(const Values &values)
    {
        const std::array<const char *, 4> wanted {values.lcAll, values.lcTime, values.lang, values.tz};
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (const char *previous = std::getenv(names[i]))
                m_previous[i] = QByteArray(previous);
            set(names[i], wanted[i]);
        }
        tzset();
    }

    ~ScopedRegionalSettings()
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            set(names[i], m_previous[i] ? m_previous[i]->constData() : nullptr);
        tzset();
    }

    ScopedRegionalSettings(const ScopedRegionalSettings &) = delete;
    ScopedRegionalSettings &operator=(const ScopedRegionalSettings &) = delete;

private:
    static constexpr std::array<const char *, 4> names {"LC_ALL", "LC_TIME", "LANG", "TZ"};

    static void set(const char *name, const char *value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    std::array<std::optional<QByteArray>, 4> m_previous;
};
