// Single-line edits as screen readers read them through Qt's accessibility (AT-SPI on Linux):
// Qt's own interface answers every attribute run as empty, and Orca, which reads a field run
// by run, then drops the last character of its value.
#pragma once

class QAccessibleInterface;
class QLineEdit;

// An editable text with the edit's value, caret and selection, whose attribute run is the
// whole text (an edit has one format).
QAccessibleInterface* NewLineEditAccessible(QLineEdit* edit);
