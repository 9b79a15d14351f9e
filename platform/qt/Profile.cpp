// The profile in a settings file of the user's configuration folder, one group a section.
// Writes reach the file once the event loop is idle, and at the latest when the program ends.
#include "platform/detail/Profile.h"

#include "platform/qt/QtText.h"

#include <QSettings>

#include <map>
#include <memory>
#include <utility>

namespace {

// Keeps one QSettings for each pair of key and profile, made on first use and never removed, so
// the reference stays good until the program ends. The key names the folder and the profile the
// file in it.
QSettings& Settings(const detail::ProfilePlace& place) {
    static std::map<std::pair<QString, QString>, std::unique_ptr<QSettings>> files;
    // The lookup itself adds an empty pointer for a new pair, which the next step fills.
    auto& settings = files[{ToQt(place.key), ToQt(place.profile)}];
    if (!settings) {
        settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                               ToQt(place.key), ToQt(place.profile));
    }
    return *settings;
}

// Section "Window" and entry "Left" give "Window/Left", which QSettings files as Left under the
// group [Window].
QString Key(const CString& section, const CString& entry) {
    return ToQt(section) + QLatin1Char('/') + ToQt(entry);
}

// A new value is only in memory at this point, so true means that the file can be written and no
// access error has been met, not that the value is on disk.
bool Written(QSettings& settings) {
    return settings.isWritable() && settings.status() != QSettings::AccessError;
}

} // namespace

namespace detail {

std::optional<CString> ReadProfileString(const ProfilePlace& place, const CString& section,
                                         const CString& entry) {
    const QVariant value = Settings(place).value(Key(section, entry));
    // Only a missing entry gives nullopt; one that is there but empty gives an empty string.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return FromQt(value.toString());
}

std::optional<int> ReadProfileInt(const ProfilePlace& place, const CString& section,
                                  const CString& entry) {
    const QVariant value = Settings(place).value(Key(section, entry));
    bool number = false;
    // " 42 " reads as 42, while "12px" or a number too large for an int gives nullopt, so the
    // caller can tell a stored 0 from an unusable entry.
    const int read = value.toString().trimmed().toInt(&number);
    if (!value.isValid() || !number) {
        return std::nullopt;
    }
    return read;
}

bool WriteProfileString(const ProfilePlace& place, const CString& section, const CString& entry,
                        const CString& value) {
    QSettings& settings = Settings(place);
    settings.setValue(Key(section, entry), ToQt(value));
    return Written(settings);
}

bool WriteProfileInt(const ProfilePlace& place, const CString& section, const CString& entry,
                     int value) {
    QSettings& settings = Settings(place);
    settings.setValue(Key(section, entry), QString::number(value));
    return Written(settings);
}

bool DeleteProfileEntry(const ProfilePlace& place, const CString& section, const CString& entry) {
    QSettings& settings = Settings(place);
    settings.remove(Key(section, entry));
    return Written(settings);
}

bool DeleteProfileSection(const ProfilePlace& place, const CString& section) {
    QSettings& settings = Settings(place);
    // A name without an entry stands for the group, so every entry below it goes too.
    settings.remove(ToQt(section));
    return Written(settings);
}

} // namespace detail
