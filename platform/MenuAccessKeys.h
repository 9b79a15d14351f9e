// Menu items' access keys: the letter a text marks with '&', and a text given a key that no
// other item of its menu has, so that Alt and a letter choose an item at once instead of moving
// between two.
#pragma once

#include "platform/CString.h"
#include "platform/Controls.h"

#include <string_view>

// An item text's access key, in upper case; 0 for none ("&&" is an ampersand).
TCHAR AccessKey(const CString& text);
// The text with its key when neither an item of menu nor reserved has that key; else marked at
// its first letter or digit that is free; else with no key at all.
CString WithFreeAccessKey(const CMenu& menu, const CString& text,
                          std::basic_string_view<TCHAR> reserved = {});
// A text shown as it is in a menu: its ampersands doubled, so none becomes a key.
CString MenuLiteral(const CString& text);
