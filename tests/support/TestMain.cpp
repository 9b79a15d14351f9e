// Starts the socket interface once for the whole test program, as the application does.
#include "platform/WinSock.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    return RUN_ALL_TESTS();
}
