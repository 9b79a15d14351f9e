// What a capture's viewer says of the file besides its messages, in its last line and its title:
// how far it is read, what it held that is not shown, and how it ends.
#pragma once

#include "log/CaptureIndex.h"
#include "platform/CString.h"

#include <cstdint>

// The last line: empty when the file was read to its end and everything in it is shown.
CString CaptureTrailer(const pelko_log::CaptureIndex::Progress& progress, std::uint64_t messages,
                       bool following);

// How much of the file is read, in whole percent.
int ReadPercent(const pelko_log::CaptureIndex::Progress& progress);
