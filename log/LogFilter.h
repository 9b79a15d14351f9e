// Which messages a filtered log shows: those whose text matches (or, hiding, does not), from a
// sender, in a direction. The text is matched against the message's own display text, not the
// views' columns: a filter does not change when a view is switched.
#pragma once

#include "log/CaptureFormat.h"
#include "log/TextMatcher.h"

#include <array>
#include <cstdint>
#include <string>

enum class FilterDirection { Both, Received, Sent };

struct LogFilterSpec {
    TextPattern pattern; // wholeWord is not used
    bool hide = false;   // show every message but those whose text matches
    CString sender;      // an IPv4 or IPv6 address, with a port or not ([v6]:port); empty for any
    FilterDirection direction = FilterDirection::Both;
};

class CLogFilter {
public:
    // False, with what is wrong, for a regular expression the engine refuses (offset: where in
    // the pattern) or a sender that is no address (offset -1).
    bool Set(const LogFilterSpec& spec, CString& error, int& offset);
    const LogFilterSpec& Spec() const { return m_spec; }
    // Nothing asked: every message passes.
    bool IsEmpty() const;

    bool Passes(const pelko_log::LogRecord& record);
    // The display text of the record's payload, as the last Passes made it.
    bool TimedOut() const { return m_matcher.TimedOut(); }
    CLogFilter Clone() const;

    // The filter in words, for the window's title: filter "temp", from 10.0.0.5, received only.
    CString Describe() const;

    // An IPv4 address (host order) and a port (0: any), as the sender field takes them.
    static bool ParseSender(const CString& text, std::uint32_t& address, std::uint16_t& port);
    // An IPv6 address, alone or in brackets with a port: [2001:db8::20]:3863.
    static bool ParseIpv6Sender(const CString& text, std::array<std::uint8_t, 16>& address,
                                std::uint16_t& port);

private:
    LogFilterSpec m_spec;
    CTextMatcher m_matcher;
    std::uint32_t m_address = 0;
    std::array<std::uint8_t, 16> m_address6{};
    bool m_ipv6 = false; // the sender asked for is an IPv6 address
    std::uint16_t m_port = 0;
    bool m_anySender = true;
    std::basic_string<TCHAR> m_text;
};
