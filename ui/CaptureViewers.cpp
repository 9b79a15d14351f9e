/*
 * Owns the open capture viewers and gives them their place on screen. Open reads the file's index
 * first, so an unreadable file is reported before a window is made, and a viewer joins the list
 * after its window exists. Closed viewers stay in the list until RemoveClosed finds them idle.
 */
#include "ui/CaptureViewers.h"

#include "log/CaptureIndex.h"
#include "log/Utf8.h"
#include "platform/CWinApp.h"
#include "platform/NetworkInterfaces.h"
#include "ui/CaptureViewerDlg.h"

#include <algorithm>

namespace {

// How far each viewer sits from the one before, in pixels.
constexpr int kCascade = 32;

} // namespace

CCaptureViewers::CCaptureViewers() = default;

CCaptureViewers::~CCaptureViewers() {
    CloseAll();
}

bool CCaptureViewers::Open(const std::filesystem::path& path) {
    RemoveClosed();
    std::string error;
    std::unique_ptr<pelko_log::CaptureIndex> capture =
        pelko_log::CaptureIndex::Open(path, HostIpv4Addresses(), error);
    if (!capture) {
        CString text;
        text.Format(_T("Pelko cannot open %s:\n%s."), NameOf(path).GetString(),
                    FromUtf8(error).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The callback keeps this, which holds because the list owns its viewers and so outlives them.
    auto viewer = std::make_unique<CCaptureViewerDlg>(
        std::move(capture), [this](const std::filesystem::path& file) { Open(file); });
    if (!viewer->Create()) {
        return false;
    }
    // Cascaded from the terminal's corner: each one's title and the terminal's stay in sight.
    if (CWnd* terminal = AfxGetApp()->m_pMainWnd; terminal != nullptr && terminal->m_hWnd) {
        RECT place{};
        terminal->GetWindowRect(&place);
        // The first viewer sits 32 pixels off the terminal's corner, the eighth 256; the ninth
        // starts again at 32.
        const int step = kCascade * static_cast<int>(m_viewers.size() % 8 + 1);
        viewer->MoveTo(place.left + step, place.top + step);
    }
    m_viewers.push_back(std::move(viewer));
    return true;
}

void CCaptureViewers::RemoveClosed() {
    m_viewers.erase(std::remove_if(m_viewers.begin(), m_viewers.end(),
                                   [](const std::unique_ptr<CCaptureViewerDlg>& viewer) {
                                       return viewer->IsClosed();
                                   }),
                    m_viewers.end());
}

void CCaptureViewers::CloseAll() {
    // Open viewers go as well: the destructor of each calls its Close.
    m_viewers.clear();
}
