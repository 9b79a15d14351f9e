/*
 * Answers accessibility queries by asking the view's GraphModel at the moment of the call, so no
 * text is cached here that could go stale; kinds of text not handled here fall through to
 * QAccessibleWidget.
 */
#include "platform/qt/GraphAccessible.h"

#include "platform/qt/GraphView.h"
#include "platform/qt/QtText.h"

#include <QAccessibleWidget>

namespace {

class GraphAccessible final : public QAccessibleWidget {
public:
    explicit GraphAccessible(GraphView* view) : QAccessibleWidget(view, QAccessible::Chart) {}

    QString text(QAccessible::Text kind) const override {
        detail::GraphModel& model = static_cast<GraphView*>(widget())->Model();
        if (kind == QAccessible::Description) {
            return ToQt(model.Summary());
        }
        if (kind == QAccessible::Value) {
            return ToQt(model.HasCursor() ? model.CursorText() : model.Summary());
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

} // namespace

// The caller receives a bare new object and takes over its ownership.
QAccessibleInterface* NewGraphAccessible(GraphView* view) {
    return new GraphAccessible(view);
}
