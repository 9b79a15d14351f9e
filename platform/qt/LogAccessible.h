// The controls of our own as screen readers read them through Qt's accessibility (AT-SPI on
// Linux): the log, a read-only, multi-line text with its lines, caret and selection; the IP
// address control, one group of four fields; single-line edits; the graph, a chart.
#pragma once

class LogView;
class QAccessibleInterface;
class QObject;
class QString;
class QWidget;

// Qt's accessibility factory for them; null for any other object.
QAccessibleInterface* LogAccessibleFactory(const QString& className, QObject* object);

// Has screen readers say the text now, for the log (or the graph). Orca speaks no text that a
// program adds by itself, and knows no announcement event; it does speak a notification that
// appears, and without naming its role when it stands in a status bar: the log has such a status
// line, unseen, for this.
void AnnounceForScreenReaders(QWidget* log, const QString& text);
