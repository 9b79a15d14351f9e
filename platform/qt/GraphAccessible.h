// The graph as screen readers read it through Qt's accessibility (AT-SPI on Linux): a chart
// named as the dialog names it, its summary as its description, and the cursor's values (or the
// summary, while there is no cursor) as its value.
#pragma once

class GraphView;
class QAccessibleInterface;

QAccessibleInterface* NewGraphAccessible(GraphView* view);
