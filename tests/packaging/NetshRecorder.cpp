// Stands in for netsh.exe under Wine, whose netsh knows no firewall: appends the arguments it
// was given, a line a call, to C:\netsh-calls.txt, so that a test sees what an installer asked.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    std::wstring line = GetCommandLineW();
    // The arguments only: the program's own name, quoted or not, goes.
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find(L' ');
        at = at == std::wstring::npos ? line.size() : at;
    }
    while (at < line.size() && line[at] == L' ') {
        ++at;
    }
    const std::wstring arguments = line.substr(at);
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, arguments.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    if (FILE* out = std::fopen("C:\\netsh-calls.txt", "a")) {
        std::fprintf(out, "%s\n", utf8.c_str());
        std::fclose(out);
    }
    std::printf("Ok.\n");
    return 0;
}
