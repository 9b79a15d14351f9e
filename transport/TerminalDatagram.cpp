/*
 * Builds and checks the header in front of a terminal payload, byte by byte, so the result depends
 * neither on the host's byte order nor on the buffer's alignment. The two field readers do not
 * check a length; IsTerminalDatagram must have accepted the bytes first.
 */
#include "transport/TerminalDatagram.h"

#include "transport/Protocol.h"

namespace {
void PutLittle32(BYTE* p, std::uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}
std::uint32_t GetLittle32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
} // namespace

void WriteFrameMagic(BYTE* bytes) {
    PutLittle32(bytes, FRAME_MAGIC);
}

void WriteTerminalHeader(BYTE* frame, std::uint32_t id, int replyPort) {
    WriteFrameMagic(frame);
    PutLittle32(frame + 4, id);
    // High byte first, unlike the identifier: port 3863 is 0x0F17 and goes out as 0F 17.
    frame[8] = static_cast<BYTE>((replyPort >> 8) & 0xff);
    frame[9] = static_cast<BYTE>(replyPort & 0xff);
    frame[10] = 0;
    frame[11] = 0;
}

bool HasFrameMagic(const BYTE* datagram, int length) {
    // The length is tested first, so a shorter buffer is not read.
    return length >= 4 && GetLittle32(datagram) == FRAME_MAGIC;
}

bool IsTerminalDatagram(const BYTE* datagram, int length) {
    // A bare header of 12 bytes is refused and 13 bytes pass; a failed receive's negative length
    // is refused too.
    return length > TERMINAL_HEADER_SIZE && HasFrameMagic(datagram, length);
}

std::uint32_t TerminalId(const BYTE* datagram) {
    return GetLittle32(datagram + 4);
}

int TerminalReplyPort(const BYTE* datagram) {
    return datagram[8] << 8 | datagram[9];
}
