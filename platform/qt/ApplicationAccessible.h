// The application as screen readers see it: its windows, and the menus it has open. Qt leaves
// popup windows out of the application's children, so that a screen reader walking the tree
// (Orca, an AT-SPI test) finds no context menu; this interface adds them.
#pragma once

namespace qt_backend {

// Installed before the application object is made: Qt keeps the first interface it gives.
void InstallApplicationAccessible();

} // namespace qt_backend
