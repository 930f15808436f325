#pragma once

#include "widgets/moveabledialog.h"

#include <QMap>

#include <memory>

class QPushButton;

namespace WALLGRID {

namespace Ui {
class MessageBox;
}

// Wallgrid's own modal message box: a title, an icon, a word-wrapped message and up to
// three buttons, each bound to one MessageBoxButton flag. The static operations return the
// flag of the button that closed the box, or 0 when it was closed any other way (Escape).
class MessageBox : public MoveableDialog
{
    Q_OBJECT

public:
    enum MessageBoxButton {
        Ok = 0x01,
        Cancel = 0x02,
        Open = 0x04,
        Save = 0x08,
        Help = 0x10,
        Close = 0x20,
        No = 0x40,
        Yes = 0x80,
    };
    enum MessageBoxIcon {
        Warning = 1,
        Information = 2,
        Error = 3,
    };

    explicit MessageBox(QWidget* parent = nullptr);
    ~MessageBox() override;

    static int information(QWidget* parent, const QString& title, const QString& text, int buttons);
    static int warning(QWidget* parent, const QString& title, const QString& text, int buttons);
    static int error(QWidget* parent, const QString& title, const QString& text, int buttons);

    // Gives the set flags to the free button places, left to right in the order
    // Ok, Open, Yes, Cancel, Save, Help, Close, No; flags beyond the third place are dropped.
    void setStandardButtons(int buttons);
    // Icon kinds other than Warning, Information and Error leave the icon as it is.
    void setContent(const QString& title, const QString& text, int icon);

    int clickedButton() const { return m_clickedButton; }

public slots:
    void reject() override;

private slots:
    void slotFirstBtClicked();
    void slotSecondBtClicked();
    void slotThirdBtClicked();

private:
    static int run(QWidget* parent, const QString& title, const QString& text, int buttons,
                   int icon);
    void buttonClicked(int place);

    std::unique_ptr<Ui::MessageBox> m_ui;
    int m_clickedButton = 0;
    int m_buttonCount = 0;
    QMap<int, QPushButton*> m_buttons;
    const int m_maxButtons = 3;
};

} // namespace WALLGRID
