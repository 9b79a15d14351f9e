/*
 * Decides for one message at a time whether a filtered log shows it, and turns the sender and
 * pattern asked for into the form that test needs. Set reads the sender into an address, its
 * family and a port and hands the pattern to the matcher. Passes then holds each record against
 * them, and makes the display text only when the payload's bytes leave the answer open. Passes
 * reuses m_text between calls, so code that tests records on its own works on a Clone.
 */
#include "log/LogFilter.h"

#include "codec/EscapeCodec.h"
#include "log/LogFormatter.h"
#include "log/PacketDecoder.h"

#include <algorithm>
#include <charconv>
#include <string>

bool CLogFilter::ParseSender(const CString& text, std::uint32_t& address, std::uint16_t& port) {
    std::string ascii;
    for (const TCHAR c : text.View()) {
        if (c > 0x7F) {
            return false;
        }
        ascii.push_back(static_cast<char>(c));
    }
    const char* at = ascii.data();
    const char* const end = ascii.data() + ascii.size();
    address = 0;
    port = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == end || *at != '.') {
                return false;
            }
            ++at;
        }
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        // from_chars reads no sign or blank into an unsigned; the length limit also refuses padded
        // parts such as 0001, which the value alone would let through.
        if (error != std::errc() || next == at || next - at > 3 || value > 255) {
            return false;
        }
        address = address << 8 | value;
        at = next;
    }
    if (at != end) {
        unsigned value = 0;
        if (*at != ':') {
            return false;
        }
        ++at;
        const auto [next, error] = std::from_chars(at, end, value);
        // A port that is written must be 1 to 65535, since 0 is what port holds for any.
        if (error != std::errc() || next != end || value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    return true;
}

// A port is taken only after brackets, because a bare address has colons of its own: 2001:db8::20
// is an address throughout, while [2001:db8::20]:3863 gives port 3863.
bool CLogFilter::ParseIpv6Sender(const CString& text, std::array<std::uint8_t, 16>& address,
                                 std::uint16_t& port) {
    std::string ascii;
    for (const TCHAR c : text.View()) {
        if (c > 0x7F) {
            return false;
        }
        ascii.push_back(static_cast<char>(c));
    }
    port = 0;
    std::string_view rest = ascii;
    if (!rest.empty() && rest.front() == '[') {
        // [address] or [address]:port
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            unsigned value = 0;
            const auto [next, error] =
                std::from_chars(after.data() + 1, after.data() + after.size(), value);
            // The number is read from one past the place of the colon, so a lone colon after the
            // bracket leaves no digits and is refused.
            if (after.front() != ':' || error != std::errc() ||
                next != after.data() + after.size() || value == 0 || value > 65535) {
                return false;
            }
            port = static_cast<std::uint16_t>(value);
        }
        rest = rest.substr(1, close - 1);
    }
    return pelko_log::ParseIpv6(rest, address);
}

bool CLogFilter::Set(const LogFilterSpec& spec, CString& error, int& offset) {
    error.Empty();
    offset = -1;
    std::basic_string_view<TCHAR> trimmed = spec.sender.View();
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
        trimmed.remove_suffix(1);
    }
    CString sender;
    sender.Append(trimmed.data(), static_cast<int>(trimmed.size()));
    m_anySender = sender.IsEmpty();
    m_ipv6 = false;
    // The assignment runs only when the IPv4 reading fails, so m_ipv6 ends up true just for a
    // sender read as IPv6. Both parsers set m_port to 0 first, so no port of an earlier sender
    // stays.
    if (!m_anySender && !ParseSender(sender, m_address, m_port) &&
        !(m_ipv6 = ParseIpv6Sender(sender, m_address6, m_port))) {
        error = _T("The sender is to be an address, such as 192.168.1.20 or 2001:db8::20, or an ")
                _T("address and a port, such as 192.168.1.20:3863 or [2001:db8::20]:3863.");
        return false;
    }
    TextPattern pattern = spec.pattern;
    pattern.wholeWord = false;
    if (!m_matcher.Set(pattern, error, offset)) {
        return false;
    }
    m_spec = spec;
    m_spec.sender = sender;
    m_spec.pattern = pattern;
    return true;
}

// hide does not count: with no text to match, Passes lets a message through before it looks at
// hide.
bool CLogFilter::IsEmpty() const {
    return m_spec.pattern.text.IsEmpty() && m_anySender &&
           m_spec.direction == FilterDirection::Both;
}

// m_text is left out, as Passes clears it before each use.
CLogFilter CLogFilter::Clone() const {
    CLogFilter copy;
    copy.m_spec = m_spec;
    copy.m_matcher = m_matcher.Clone();
    copy.m_address = m_address;
    copy.m_address6 = m_address6;
    copy.m_ipv6 = m_ipv6;
    copy.m_port = m_port;
    copy.m_anySender = m_anySender;
    return copy;
}

bool CLogFilter::Passes(const pelko_log::LogRecord& record) {
    if ((m_spec.direction == FilterDirection::Received && record.outgoing) ||
        (m_spec.direction == FilterDirection::Sent && !record.outgoing)) {
        return false;
    }
    if (!m_anySender &&
        (record.ipv6 != m_ipv6 ||
         (m_ipv6 ? record.remoteAddress6 != m_address6 : record.remoteAddress != m_address) ||
         (m_port != 0 && record.remotePort != m_port))) {
        return false;
    }
    // hide turns round the text test alone: a message of another sender or direction is refused
    // above, hiding or not.
    if (m_spec.pattern.text.IsEmpty()) {
        return true;
    }
    const std::span<const std::uint8_t> payload = PayloadOf(record.datagram);
    switch (m_matcher.QuickMatch(payload.data(), payload.size())) {
    case CTextMatcher::Quick::Yes:
        return !m_spec.hide;
    case CTextMatcher::Quick::No:
        return m_spec.hide;
    case CTextMatcher::Quick::Unsure:
        break;
    }
    m_text.clear();
    AppendDisplayText(payload.data(), payload.size(), m_text);
    // A match passes with hide off (true != false) and is left out with hide on (true != true).
    return m_matcher.Matches(m_text) != m_spec.hide;
}

// The separator is a blank until the first part is written and a comma after it, so any mix of
// parts reads as one list. A filter that asks nothing gives the bare word.
CString CLogFilter::Describe() const {
    CString words = _T("filter");
    const TCHAR* separator = _T(" ");
    if (!m_spec.pattern.text.IsEmpty()) {
        words += separator;
        if (m_spec.hide) {
            words += _T("hiding ");
        }
        words += _T("\"");
        words += m_spec.pattern.text;
        words += _T("\"");
        separator = _T(", ");
    }
    if (!m_anySender) {
        words += separator;
        words += _T("from ");
        words += m_spec.sender;
        separator = _T(", ");
    }
    if (m_spec.direction != FilterDirection::Both) {
        words += separator;
        words +=
            m_spec.direction == FilterDirection::Received ? _T("received only") : _T("sent only");
    }
    return words;
}
