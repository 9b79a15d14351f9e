// Text to and from UTF-8, the encoding of the log's files, their names and their errors.
#pragma once

#include "platform/CString.h"

#include <filesystem>
#include <string>
#include <string_view>

CString FromUtf8(std::string_view text);
void AppendUtf8(std::string& out, const CString& text);
// A file's path from the name the user chose, and its name again for messages.
std::filesystem::path PathOf(const CString& name);
CString NameOf(const std::filesystem::path& path);
