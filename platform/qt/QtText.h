// Conversions between the framework's strings and Qt's.
#pragma once

#include "platform/CString.h"

#include <QString>

#include <string_view>

// The code units as they are: no byte order mark is taken away, and a long text is one copy.
inline QString ToQt(std::basic_string_view<TCHAR> text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline QString ToQt(const CString& text) {
    return ToQt(text.View());
}

inline QString ToQt(const TCHAR* text) {
    return ToQt(std::basic_string_view<TCHAR>(text ? text : u""));
}

inline CString FromQt(const QString& text) {
    return CString(reinterpret_cast<const TCHAR*>(text.utf16()), static_cast<INT_PTR>(text.size()));
}
