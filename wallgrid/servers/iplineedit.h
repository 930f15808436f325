#pragma once

#include <QLineEdit>

namespace WALLGRID {

// One of the four fields of IpAddressFrame: up to three digits, 0 to 255. It moves the
// focus on by itself when a third digit could not follow, on ".", and back on Backspace
// in an empty field. Pasted text with a "." in it is a whole address: it goes to the frame
// (signalAddressPasted) instead of being cut to the field's three characters.
class IpLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit IpLineEdit(QWidget* parent = nullptr);

    void setNextEdit(IpLineEdit* next) { m_next = next; }
    void setPreviousEdit(IpLineEdit* previous) { m_previous = previous; }

signals:
    void signalAddressPasted(const QString& address);

public slots:
    void slotTextEdit(const QString& text);
    // Pastes from the clipboard: a number into this field, an address to the frame.
    void slotPaste();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void focusNext();

    IpLineEdit* m_next = nullptr;
    IpLineEdit* m_previous = nullptr;
};

} // namespace WALLGRID
