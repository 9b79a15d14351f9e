// The controls of our own as screen readers read them through Qt's accessibility (AT-SPI on
// Linux): the log, a read-only, multi-line text with its lines, caret and selection; the IP
// address control, one group of four fields; single-line edits.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Qt's accessibility factory for them; null for any other object.
QAccessibleInterface* LogAccessibleFactory(const QString& className, QObject* object);
