// Files opened by name: through the system's wide names on Windows (a user's folder may hold any
// character), and, where they keep device traffic, the user's alone and never through a link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

enum class FileOpen {
    Read,          // an existing file, to read
    ReadWrite,     // an existing file, to read and write where it stands
    CreatePrivate, // a new file, failing when the name exists: the user's alone, never a link
    CreateNew,     // a new file, failing when the name exists, as the user makes files
    Append,        // writes go at the end; made when missing, as the user makes files
};

// The file, binary; nullptr with error set when the system refused.
std::FILE* OpenFile(const std::filesystem::path& path, FileOpen how, std::error_code& error);

// A new file to write, failing when the name exists (never through a link), open from the start
// to no more people than the file `like` (its permissions, and its group where the user may set
// it); as the user makes files when `like` is missing. What replaces `like` is written in it.
std::FILE* CreateFileLike(const std::filesystem::path& path, const std::filesystem::path& like,
                          std::error_code& error);

// Moves an open file's position to offset bytes from its start, beyond 2 GB too.
bool SeekFile(std::FILE* file, std::uint64_t offset);

// Makes the folder and its parents; the folder itself is the user's alone (0700 on Linux).
bool MakePrivateFolder(const std::filesystem::path& folder, std::error_code& error);

// Cuts an open file to size bytes (what the C library holds is written first).
bool TruncateFile(std::FILE* file, std::uint64_t size, std::error_code& error);

// Gives a file written aside (closed, through to the disk) the target's name, replacing a file of
// that name and keeping its permissions, and has the rename itself reach the disk.
bool MoveIntoPlace(const std::filesystem::path& aside, const std::filesystem::path& target,
                   std::error_code& error);
