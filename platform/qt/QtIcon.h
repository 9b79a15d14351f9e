// Icons of the framework on Qt.
#pragma once

#include "platform/WinUser.h"

#include <QIcon>
#include <QPixmap>

struct HICON__ {
    QIcon icon;
};

inline QPixmap IconPixmap(HICON icon, int size) {
    return icon->icon.pixmap(size, size);
}

#include <cstddef>

// An icon group in the .ico format, with every image in it.
HICON LoadQtIcon(const unsigned char* data, std::size_t size);
