// Conversion between UTF-16 and the system's code pages.
#pragma once

#include "platform/Types.h"

#ifndef _WIN32
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
inline constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
inline constexpr DWORD WC_DISCARDNS = 0x00000010;
inline constexpr DWORD WC_SEPCHARS = 0x00000020;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// The system's ANSI code page, from the POSIX locale (LC_ALL, LC_CTYPE, LANG) read at the first
// call, mapped as the desktop platform maps a system locale to its ANSI code page. A locale
// without one gets the code page of its script where there is one (Cyrillic 1251 for Kazakh),
// else 1252.
UINT GetACP();

// Converts source (sourceLength code units, or up to and including its NUL when -1) into the code
// page. Returns the bytes written, or with a null or zero-sized output the bytes needed. Fails
// with 0 and GetLastError() == ERROR_INSUFFICIENT_BUFFER when the result would not fit.
// The ANSI code pages convert as the system's own tables do (platform/posix/nls, made from what it
// answers), best fit included; a character the code page lacks, and each half of a surrogate
// pair, becomes the default character (defaultChar, or '?'); *usedDefaultChar tells. UTF-8
// ignores every flag but WC_ERR_INVALID_CHARS, writes a lone surrogate as U+FFFD, or with that
// flag fails on it with ERROR_NO_UNICODE_TRANSLATION.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH source, int sourceLength, LPSTR output,
                        int outputSize, LPCCH defaultChar, LPBOOL usedDefaultChar);

// Converts code-page bytes into UTF-16, with the same conventions for lengths and sizes. With
// MB_ERR_INVALID_CHARS, bytes the code page cannot decode fail with ERROR_NO_UNICODE_TRANSLATION
// (a cut-off double-byte character among them); UTF-8 takes no other flag (ERROR_INVALID_FLAGS).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH source, int sourceLength, LPWSTR output,
                        int outputSize);
#endif

#ifndef _WIN32
// The default ANSI code page that the system gives a locale named as glibc names it
// ("pl_PL.UTF-8", "sr_RS@latin", "C"), or kNoAnsiCodePage for a locale that has none (written
// only in Unicode) or that the system does not know: such a locale cannot be its system locale.
inline constexpr UINT kNoAnsiCodePage = 0;
UINT AnsiCodePageForLocale(const char* localeName);
#endif
