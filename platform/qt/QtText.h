// Conversions between the framework's strings and Qt's.
#pragma once

#include "platform/CString.h"

#include <QString>

inline QString ToQt(const CString& text) {
    const auto view = text.View();
    return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

inline QString ToQt(const TCHAR* text) {
    return QString::fromUtf16(text ? text : u"");
}

inline CString FromQt(const QString& text) {
    return CString(reinterpret_cast<const TCHAR*>(text.utf16()), static_cast<int>(text.size()));
}
