// libFuzzer on the capture reader: any bytes as a file, read to its end, then read again from
// the place of the last message. Nothing may crash, read out of bounds or fail to end.
#include "log/CaptureReader.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    pelko_log::CaptureReader reader;
    reader.SetLocalAddresses({0x0A000001});
    if (!reader.Open(file)) {
        return 0;
    }
    pelko_log::LogRecord record;
    // Each step moves on by at least a record header: a file of size bytes has fewer records.
    std::size_t steps = 0;
    while (reader.Next(record) == pelko_log::CaptureReader::Step::Message) {
        if (++steps > size) {
            __builtin_trap();
        }
    }
    if (steps > 0) {
        reader.Resume(reader.MessagePlace());
        if (reader.Next(record) != pelko_log::CaptureReader::Step::Message) {
            __builtin_trap();
        }
    }
    return 0;
}
