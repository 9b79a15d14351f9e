// A file written beside the one it is to become, and given that name only once all of it is
// through to the disk: a save that fails, is cancelled or is cut by a power cut leaves the old
// file or the new, never part of one. Its name is its own (two saves to one name never write
// into each other's file), and from the start it is open to no more people than the file it
// replaces.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

class CAsideFile {
public:
    CAsideFile() = default;
    // One not put in place goes.
    ~CAsideFile();
    CAsideFile(const CAsideFile&) = delete;
    CAsideFile& operator=(const CAsideFile&) = delete;

    // Makes the file beside target, hidden where a dot hides it, open to write; false, with
    // error, when it cannot.
    bool Create(const std::filesystem::path& target, std::error_code& error);
    // Open from Create until Close or WriteThrough.
    std::FILE* File() const { return m_file; }
    // Its name, for a writer that opens it by name (once closed here).
    const std::filesystem::path& Path() const { return m_path; }
    // Closes it; false when what the C library held could not be written.
    bool Close();
    // Writes it through to the disk and closes it.
    bool WriteThrough(std::error_code& error);
    // Gives it the target's name, replacing a file of that name and keeping its permissions.
    bool PutInPlace(std::error_code& error);
    // Abandons it: closed, and gone.
    void Remove();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
};
