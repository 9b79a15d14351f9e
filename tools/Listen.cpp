// pelko-listen: prints every terminal datagram that arrives on a local port, in the log's
// display form, for the given number of seconds. Usage: pelko-listen [port] [seconds]
#include "codec/EscapeCodec.h"
#include "platform/WinSock.h"
#include "transport/DatagramLink.h"
#include "transport/Protocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, so "abc" as port or seconds falls into the usage
    // error below and exit code 2.
    const int port = argc > 1 ? std::atoi(argv[1]) : DEFAULT_LOCAL_PORT;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (port <= 0 || port > 65535 || seconds <= 0) {
        std::fprintf(stderr, "usage: pelko-listen [port 1-65535] [seconds]\n");
        return 2;
    }
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    CDatagramLink link;
    link.m_port = port;
    link.m_rebind = true;
    std::printf("Listening on UDP port %d for %d s\n", port, seconds);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Empties the link's queue before each sleep. TakeMessage returns null when nothing waits,
        // and each message it hands over belongs to this loop, which deletes it after printing.
        while (ReceivedMessage* m = link.TakeMessage()) {
            const CString& text = EscapeForDisplay(m->m_data, m->m_length);
            std::string line;
            for (int i = 0; i < text.GetLength(); ++i) {
                const unsigned c = static_cast<unsigned>(text[i]);
                // Characters from 0x80 up become '?', so the output stays plain ASCII whatever the
                // console's code page.
                line += c < 0x80 ? static_cast<char>(c) : '?';
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            delete m;
        }
        // The deadline is checked between naps, so the run can last about 50 ms longer than asked.
        Sleep(50);
    }
    return 0;
}
