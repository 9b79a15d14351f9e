/*
 * Shows an IPv4 address as four small line edits in a frame that behave as one control. The
 * constructor's lambdas and eventFilter move the focus between the fields, and Commit guards the
 * upper limit of 255: typing on into the next field waits for it to return true. Address and
 * SetAddress convert between the fields and one 32-bit number whose highest byte is the first
 * field.
 */
#include "platform/qt/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include <algorithm>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // One validator serves all four fields. It stops anything but digits yet lets 256 to 999
    // through, which is left to Commit.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        // The control is spoken with its label; each field says which part it is.
        field->setAccessibleName(QStringLiteral("Part %1 of 4").arg(i + 1));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(digits);
        field->setMaxLength(3);
        // The control is one tab stop; its fields take the focus by click or by typing.
        field->setFocusPolicy(Qt::ClickFocus);
        field->installEventFilter(this);
        // textEdited fires for the user's edits but not for setText, so neither SetAddress nor the
        // clamping in Commit comes back through here.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // A clamped field keeps the focus, its new value selected.
            if (text.size() == 3 && i < 3 && Commit(i)) {
                m_fields[static_cast<size_t>(i + 1)]->setFocus();
                m_fields[static_cast<size_t>(i + 1)]->selectAll();
            }
        });
        connect(field, &QLineEdit::editingFinished, this, [this, i] { Commit(i); });
        m_fields[static_cast<size_t>(i)] = field;
        layout->addWidget(field, 1);
    }
    // The first field is the control's tab stop.
    setFocusPolicy(Qt::NoFocus);
}

// Returns true when the field is blank or at most 255. For 300 it writes 255, shows a message
// quoting the typed 300, and returns false with the focus back in the field.
bool IpAddressEdit::Commit(int index) {
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    const QString typed = field->text();
    if (typed.isEmpty() || typed.toInt() <= 255) {
        return true;
    }
    // Clamped first, so that the focus moving to the box finds the field valid.
    field->setText(QStringLiteral("255"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("%1 is not a valid entry. Please specify a value between 0 and "
                                   "255 for this field.")
                        .arg(typed),
                    QMessageBox::Ok, window());
    box.exec();
    field->window()->activateWindow();
    field->setFocus();
    field->selectAll();
    return false;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        std::find(m_fields.begin(), m_fields.end(), watched) != m_fields.end()) {
        // Tab leaves the control from whichever field has the focus, as the control's one tab
        // stop (its first field) would.
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        QWidget* stop = m_fields[0];
        // The walk starts on the first field, so the test comes after the step. The other three
        // fields take click focus alone and are skipped; arriving back at the first field ends the
        // loop when no other widget qualifies.
        do {
            stop = forward ? stop->nextInFocusChain() : stop->previousInFocusChain();
        } while (stop != m_fields[0] && !((stop->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                                          stop->isVisible() && stop->isEnabled()));
        stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = m_fields[static_cast<size_t>(i)];
        if (watched != field) {
            continue;
        }
        const bool next =
            key->key() == Qt::Key_Period || key->key() == Qt::Key_Space ||
            (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size());
        const bool previous = (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) &&
                              field->cursorPosition() == 0 && !field->hasSelectedText();
        if (next && i < 3) {
            // A separator in an empty field is swallowed. Typing 192.168 depends on this: the
            // third digit has already moved the focus, and the dot then lands in the empty second
            // field.
            if (key->key() != Qt::Key_Right && field->text().isEmpty()) {
                return true;
            }
            if (!Commit(i)) {
                return true;
            }
            m_fields[static_cast<size_t>(i + 1)]->setFocus();
            m_fields[static_cast<size_t>(i + 1)]->selectAll();
            return true;
        }
        // The last field has no successor, so the key is swallowed.
        if (next) {
            return true;
        }
        // Backspace at the start of a field moves to the end of the one before and deletes nothing
        // there.
        if (previous && i > 0) {
            QLineEdit* before = m_fields[static_cast<size_t>(i - 1)];
            before->setFocus();
            before->setCursorPosition(static_cast<int>(before->text().size()));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Returns how many fields have text; blank ones count as 0 in the address. Fields 10, blank,
// blank, 1 give 0x0A000001 and return 2. A field still holding 300, not yet committed, reads as
// 255.
int IpAddressEdit::Address(std::uint32_t& address) const {
    int filled = 0;
    address = 0;
    for (QLineEdit* field : m_fields) {
        const QString text = field->text();
        const unsigned value = text.isEmpty() ? 0u : std::min(255u, text.toUInt());
        filled += text.isEmpty() ? 0 : 1;
        address = address << 8 | value;
    }
    return filled;
}

void IpAddressEdit::SetAddress(std::uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // The shifts are 24, 16, 8 and 0, so 0xC0A80105 shows as 192, 168, 1, 5.
        m_fields[static_cast<size_t>(i)]->setText(
            QString::number((address >> (24 - 8 * i)) & 0xff));
    }
}

void IpAddressEdit::Clear() {
    for (QLineEdit* field : m_fields) {
        field->clear();
    }
}

// A field showing 0 is not blank, so this is false after SetAddress(0) and true after Clear.
bool IpAddressEdit::IsBlank() const {
    for (QLineEdit* field : m_fields) {
        if (!field->text().isEmpty()) {
            return false;
        }
    }
    return true;
}
