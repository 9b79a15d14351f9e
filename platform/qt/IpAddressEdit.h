// The IP address control: four fields of 0 to 255 between dots. One tab stop; typing a dot,
// or a third digit, moves on to the next field.
#pragma once

#include <QFrame>

#include <array>
#include <cstdint>

class QLineEdit;

class IpAddressEdit : public QFrame {
public:
    explicit IpAddressEdit(QWidget* parent);

    // Host order, the first field in the top byte; a blank field counts as 0. Returns the number
    // of fields that are not blank.
    int Address(std::uint32_t& address) const;
    void SetAddress(std::uint32_t address);
    void Clear();
    bool IsBlank() const;
    QLineEdit* Field(int index) const { return m_fields[static_cast<size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Clamps a field over 255 and tells the user; false when it did.
    bool Commit(int index);
    std::array<QLineEdit*, 4> m_fields{};
};
