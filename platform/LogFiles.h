// What the log's store needs of the system for its files: where they live, writing them through
// to the disk, and a name no other run of the program takes.
#pragma once

#include <cstdio>
#include <filesystem>

// The user's folder for the log's captures: on Linux $XDG_CACHE_HOME/pelko, else
// ~/.cache/pelko (a disk, never a RAM-backed temporary folder); on Windows
// %LOCALAPPDATA%\Pelko\Logs. Empty when the system names none.
std::filesystem::path UserLogFolder();

// Writes what the C library and the system hold of the file to the disk, so that a power cut
// loses nothing written before; false, with errno set, when the system cannot.
bool SyncFileToDisk(std::FILE* file);

// This process's number, for file names that no other running copy takes.
unsigned long CurrentProcessNumber();
