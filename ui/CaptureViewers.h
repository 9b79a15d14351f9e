// The capture viewers the terminal opened: each file the user opens gets one, a file that cannot
// be read is refused with the reason, and the viewers end with the terminal.
#pragma once

#include "platform/CWnd.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

class CCaptureViewerDlg;

class CCaptureViewers {
public:
    CCaptureViewers();
    ~CCaptureViewers();
    CCaptureViewers(const CCaptureViewers&) = delete;
    CCaptureViewers& operator=(const CCaptureViewers&) = delete;

    // A viewer of the file, beside the terminal; false (the user told why) when it cannot be
    // read.
    bool Open(const std::filesystem::path& path);
    // The viewers the user closed go.
    void RemoveClosed();
    // Every viewer ends: the terminal's run does.
    void CloseAll();
    std::size_t Count() const { return m_viewers.size(); }
    CCaptureViewerDlg& Viewer(std::size_t index) { return *m_viewers[index]; }

private:
    std::vector<std::unique_ptr<CCaptureViewerDlg>> m_viewers;
};
