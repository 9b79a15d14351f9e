/*
 * Checks the terminal frame header as plain bytes, with no sockets: what is written, what is read
 * back from it, and which buffers pass as a frame.
 */
#include "transport/TerminalDatagram.h"
#include "transport/Protocol.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TerminalDatagram, WorkedExampleHeader) {
    std::vector<BYTE> frame(15);
    WriteTerminalHeader(frame.data(), 1, 3863);
    frame[12] = 'a';
    frame[13] = 'b';
    frame[14] = 'c';
    // The two fields differ in byte order: id 1 is 01 00 00 00, low byte first, while port 3863,
    // 0x0F17, is 0F 17, high byte first.
    const std::vector<BYTE> expected = {0xD0, 0xCA, 0xAD, 0xAB, 0x01, 0x00, 0x00, 0x00,
                                        0x0F, 0x17, 0x00, 0x00, 0x61, 0x62, 0x63};
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(TerminalId(frame.data()), 1u);
    EXPECT_EQ(TerminalReplyPort(frame.data()), 3863);
}

TEST(TerminalDatagram, ReplyPortUsesLow16BitsBigEndian) {
    BYTE frame[12];
    WriteTerminalHeader(frame, 0xFFFFFFFF, 70000);
    EXPECT_EQ(frame[4], 0xFF);
    EXPECT_EQ(frame[8], 0x11); // 70000 mod 65536 = 4464 = 0x1170
    EXPECT_EQ(frame[9], 0x70);
    EXPECT_EQ(frame[10], 0);
    EXPECT_EQ(frame[11], 0);
}

TEST(TerminalDatagram, AcceptanceNeedsMagicAndOnePayloadByte) {
    const BYTE magic[] = {0xD0, 0xCA, 0xAD, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 'x'};
    const BYTE reversed[] = {0xAB, 0xAD, 0xCA, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 'x'};
    // Thirteen bytes are the 12 of the header and one of payload; the magic alone needs just its
    // four.
    EXPECT_TRUE(IsTerminalDatagram(magic, 13));
    EXPECT_FALSE(IsTerminalDatagram(magic, 12));
    EXPECT_FALSE(IsTerminalDatagram(magic, -1));
    EXPECT_FALSE(IsTerminalDatagram(reversed, 13));
    EXPECT_TRUE(HasFrameMagic(magic, 4));
    EXPECT_FALSE(HasFrameMagic(magic, 3));
}
