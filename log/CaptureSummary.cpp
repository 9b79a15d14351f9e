/*
 * Gathers short remarks about a capture's reading in a list and joins them into one line, so that
 * each remark is decided without regard to separators. Progress or the lack of messages comes
 * first, then what was left out or is incomplete, then how the file ends. The counts can still
 * rise while the file is read, so the line holds only for the progress passed in.
 */
#include "log/CaptureSummary.h"

#include "log/LogFormatter.h"
#include "log/Utf8.h"

#include <string>
#include <vector>

namespace {

// "1 piece" or "3 pieces": a count and its noun.
CString Counted(std::uint64_t count, const TCHAR* one, const TCHAR* many) {
    CString text = Thousands(count);
    text += _T(" ");
    // Zero takes the plural too: a capture without packets gives "0 packets".
    text += count == 1 ? one : many;
    return text;
}

} // namespace

int ReadPercent(const pelko_log::CaptureIndex::Progress& progress) {
    if (progress.fileBytes == 0) {
        // An empty file counts as read in full, which also keeps zero out of the division below.
        return 100;
    }
    // Rounds down: 1999 of 2000 bytes give 99. The cap holds if bytesRead is ever above fileBytes.
    return static_cast<int>(
        std::min<std::uint64_t>(100, progress.bytesRead * 100 / progress.fileBytes));
}

CString CaptureTrailer(const pelko_log::CaptureIndex::Progress& progress, std::uint64_t messages,
                       bool following) {
    using State = pelko_log::CaptureIndex::State;
    std::vector<CString> parts;
    const pelko_log::CaptureCounts& counts = progress.counts;
    if (progress.state == State::Reading) {
        CString reading;
        reading.Format(_T("reading the file: %d%%"), ReadPercent(progress));
        parts.push_back(reading);
    } else if (messages == 0) {
        // Said only once the reading is over, since until then a message may still turn up.
        parts.push_back(_T("this capture holds no Zarvo terminal datagram (") +
                        Counted(counts.packets, _T("packet"), _T("packets")) + _T(" read)"));
    }
    if (counts.fragments > 0) {
        parts.push_back(
            Counted(counts.fragments, _T("piece"), _T("pieces")) +
            _T(" of fragmented Zarvo datagrams, not put together again, are not shown"));
    }
    if (counts.partial > 0) {
        parts.push_back(Counted(counts.partial, _T("message was"), _T("messages were")) +
                        _T(" captured only in part"));
    }
    if (counts.discovery > 0) {
        parts.push_back(Counted(counts.discovery, _T("discovery request or reply is"),
                                _T("discovery requests and replies are")) +
                        _T(" not shown"));
    }
    if (counts.otherLinks > 0) {
        parts.push_back(Counted(counts.otherLinks, _T("packet"), _T("packets")) +
                        _T(" on links Pelko cannot take apart are not shown"));
    }
    if (progress.state == State::Broken) {
        const CString error = FromUtf8(progress.error);
        parts.push_back(_T("the rest of the file cannot be read: ") + error);
    } else if (following && progress.state != State::Reading) {
        // Comes before the cut-off remark: while following, the rest of the last record may still
        // arrive. A broken file outranks both.
        parts.push_back(_T("following the file as it grows"));
    } else if (progress.state == State::CutOff) {
        parts.push_back(_T("the file ends within a record: the rest of it was cut off"));
    }
    if (!following && progress.grew && progress.state != State::Broken) {
        parts.push_back(_T("the file has grown since it was read: Follow File (F5) reads on"));
    }
    if (parts.empty()) {
        return CString();
    }
    CString trailer = _T("--- ");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            trailer += _T("; ");
        }
        trailer += parts[i];
    }
    trailer += _T(" ---");
    return trailer;
}
