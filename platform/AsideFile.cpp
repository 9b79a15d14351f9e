/*
 * Saves through a temporary file in the target's own folder. Create clears old leftovers and opens
 * the file, the caller writes it, WriteThrough syncs and closes it, and PutInPlace moves it over
 * the target. PutInPlace does not sync, so WriteThrough has to come first. A non-empty m_path
 * means the object still owns a file that Remove or the destructor will delete.
 */
#include "platform/AsideFile.h"

#include "platform/Files.h"
#include "platform/LogFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char8_t kSuffix[] = u8".pelko-saving";
constexpr std::size_t kTagDigits = 8;
// What a killed save left beside a file goes once nothing has written to it for this long.
constexpr auto kLeftBehind = std::chrono::hours(24);

// Fills the digits from the last one back, padded with zeros: 0x2F gives "0000002f". IsTag accepts
// just this form, so the two must change together.
std::u8string Tag(std::uint32_t value) {
    std::u8string tag(kTagDigits, u8'0');
    for (std::size_t i = kTagDigits; i-- > 0; value >>= 4) {
        tag[i] = static_cast<char8_t>(u8"0123456789abcdef"[value & 0xF]);
    }
    return tag;
}

bool IsTag(std::u8string_view text) {
    return text.size() == kTagDigits &&
           text.find_first_not_of(u8"0123456789abcdef") == std::u8string_view::npos;
}

// .NAME.TAG.pelko-saving files of earlier saves to this name that nothing writes to any more.
void RemoveLeftBehind(const fs::path& target) {
    const std::u8string prefix = u8"." + target.filename().u8string() + u8".";
    const std::u8string_view suffix(kSuffix);
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    // A bare file name has an empty parent path, which cannot be listed; "." stands for the
    // current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::u8string name = entry.path().filename().u8string();
        // The exact length keeps prefix, tag and suffix from overlapping: for "a.txt" it is 7 + 8
        // + 13 = 28.
        if (name.size() != prefix.size() + kTagDigits + suffix.size() ||
            !name.starts_with(prefix) || !name.ends_with(suffix) ||
            !IsTag(std::u8string_view(name).substr(prefix.size(), kTagDigits))) {
            continue;
        }
        // Kept apart from error, which ends the loop: one unreadable entry must not stop the
        // sweep.
        std::error_code ignored;
        const auto written = entry.last_write_time(ignored);
        if (!ignored && now - written > kLeftBehind) {
            fs::remove(entry.path(), ignored);
        }
    }
}

} // namespace

CAsideFile::~CAsideFile() {
    Remove();
}

bool CAsideFile::Create(const fs::path& target, std::error_code& error) {
    Remove();
    m_target = target;
    RemoveLeftBehind(target);
    std::random_device random;
    // A name taken is tried again under another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = target;
        aside.replace_filename(u8"." + target.filename().u8string() + u8"." +
                               Tag(static_cast<std::uint32_t>(random())) + kSuffix);
        m_file = CreateFileLike(aside, target, error);
        if (m_file != nullptr) {
            m_path = std::move(aside);
            return true;
        }
        // Another tag helps only when the name is taken; any other error goes straight back to the
        // caller.
        if (error != std::errc::file_exists) {
            break;
        }
    }
    return false;
}

bool CAsideFile::Close() {
    if (m_file == nullptr) {
        return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    // fclose ends the stream even when it fails, so the pointer must not be used again.
    m_file = nullptr;
    return closed;
}

bool CAsideFile::WriteThrough(std::error_code& error) {
    if (m_path.empty()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // A file a writer wrote by name is opened again to reach the disk.
    if (m_file == nullptr) {
        m_file = OpenFile(m_path, FileOpen::ReadWrite, error);
        if (m_file == nullptr) {
            return false;
        }
    }
    if (!SyncFileToDisk(m_file)) {
        // errno is read before Close, which could overwrite it.
        error = std::error_code(errno, std::generic_category());
        Close();
        return false;
    }
    if (!Close()) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    error.clear();
    return true;
}

bool CAsideFile::PutInPlace(std::error_code& error) {
    if (m_path.empty() || !Close()) {
        error = std::make_error_code(std::errc::io_error);
        return false;
    }
    if (!MoveIntoPlace(m_path, m_target, error)) {
        return false;
    }
    // The file now bears the target's name; with the path still set, the destructor would try to
    // remove it. After a failed move the path stays, so the file is cleaned up.
    m_path.clear();
    return true;
}

void CAsideFile::Remove() {
    Close();
    if (!m_path.empty()) {
        std::error_code error;
        fs::remove(m_path, error);
        m_path.clear();
    }
}
