// The escape codec: typed text with backslash escapes into payload bytes in the ANSI code page,
// and received payload bytes into display text.
#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>

inline constexpr int CONVERT_BUFFER_SIZE = 256;

// Turns \n \r \t (either case) and \\ into LF, CR, TAB and a backslash, converts the result to
// the system's ANSI code page and returns the codec's conversion buffer, which holds the payload
// and a zero byte until the next call. *length receives the payload length, 0 to 255.
// Returns null, with *length 0, when the payload would need more than 255 bytes or cannot be
// converted: the caller must send nothing then, rather than a cut or empty line.
const BYTE* UnescapeForSend(const CString& text, int* length);

// Shows the payload bytes as text: LF, CR, TAB and the backslash as backslash escapes, zero
// bytes dropped, every other byte as the code unit of the same value. Returns the codec's
// display string, valid until the next call.
const CString& EscapeForDisplay(const BYTE* data, int length);
// The same display text, appended to out; safe on any thread.
void AppendDisplayText(const BYTE* data, std::size_t length, std::basic_string<TCHAR>& out);
// The length of that display text.
std::size_t DisplayLength(const BYTE* data, std::size_t length);
