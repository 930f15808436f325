/*
 * Builds and runs a modal, frameless, always-on-top message box with three hidden button places.
 * run makes a box on the stack and sets its text and icon. It then hands the requested flags to
 * the places in the order of buttonKinds and blocks in exec. Each button carries its flag in a
 * dynamic property. A click copies that flag into m_clickedButton, and Escape leaves 0.
 */
#include "widgets/messagebox.h"

#include "ui_messagebox.h"

#include <QCoreApplication>

namespace WALLGRID {

namespace {

// Pairs a MessageBoxButton flag with its untranslated label; QT_TRANSLATE_NOOP only marks the
// text, and the label is translated when a button takes it.
struct ButtonKind
{
    int flag;
    const char* text;
};

// Visiting order of the flags, which is also the buttons' left-to-right order.
const ButtonKind buttonKinds[] = {
    { MessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "Ok") },
    { MessageBox::Open, QT_TRANSLATE_NOOP("QObject", "Open") },
    { MessageBox::Yes, QT_TRANSLATE_NOOP("QObject", "Yes") },
    { MessageBox::Cancel, QT_TRANSLATE_NOOP("QObject", "Cancel") },
    { MessageBox::Save, QT_TRANSLATE_NOOP("QObject", "Save") },
    { MessageBox::Help, QT_TRANSLATE_NOOP("QObject", "Help") },
    { MessageBox::Close, QT_TRANSLATE_NOOP("QObject", "Close") },
    { MessageBox::No, QT_TRANSLATE_NOOP("QObject", "No") },
};

// Name of the dynamic property on each button that holds the flag it stands for.
const char* const standardButtonProperty = "standardButton";

// Maps an icon kind to its resource path; any other value gives an empty string, which setContent
// takes as "keep the current icon".
QString iconResource(int icon)
{
    switch (icon) {
    case MessageBox::Warning:
        return QStringLiteral(":/messageBox/images/messagebox_warning.png");
    case MessageBox::Information:
        return QStringLiteral(":/messageBox/images/messagebox_info.png");
    case MessageBox::Error:
        return QStringLiteral(":/messageBox/images/messagebox_error.png");
    default:
        return QString();
    }
}

} // namespace

MessageBox::MessageBox(QWidget* parent)
    : MoveableDialog(parent)
    , m_ui(std::make_unique<Ui::MessageBox>())
{
    m_ui->setupUi(this);
    // Replaces the flags set by MoveableDialog's constructor, so the frameless hint has to be
    // given again here.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_TranslucentBackground);

    setProperty("messageBoxWt", true);
    m_ui->title->setProperty("dialogTitle", true);
    m_ui->text->setProperty("labelText", true);
    m_ui->titleicon->hide();
    m_ui->text->setWordWrap(true);
    m_ui->text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Keys 0 to 2 are the places that the three click slots pass to buttonClicked.
    m_buttons.insert(0, m_ui->firstbutton);
    m_buttons.insert(1, m_ui->secondbutton);
    m_buttons.insert(2, m_ui->thirdbutton);
    for (QPushButton* button : qAsConst(m_buttons)) {
        button->setProperty("blueButton", true);
        button->hide();
    }
    connect(m_ui->firstbutton, &QPushButton::clicked, this, &MessageBox::slotFirstBtClicked);
    connect(m_ui->secondbutton, &QPushButton::clicked, this, &MessageBox::slotSecondBtClicked);
    connect(m_ui->thirdbutton, &QPushButton::clicked, this, &MessageBox::slotThirdBtClicked);
}

MessageBox::~MessageBox() = default;

int MessageBox::information(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return run(parent, title, text, buttons, Information);
}

int MessageBox::warning(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return run(parent, title, text, buttons, Warning);
}

int MessageBox::error(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return run(parent, title, text, buttons, Error);
}

int MessageBox::run(QWidget* parent, const QString& title, const QString& text, int buttons,
                    int icon)
{
    MessageBox box(parent);
    box.setContent(title, text, icon);
    box.setStandardButtons(buttons);
    box.exec();
    return box.clickedButton();
}

void MessageBox::setStandardButtons(int buttons)
{
    // Flags go to places in table order, not bit order. For example, Yes|No|Ok gives Ok, Yes, No,
    // and Ok|Cancel|Save|Close drops Close.
    for (const ButtonKind& kind : buttonKinds) {
        // m_buttonCount is never reset, so a second call fills only the places still free.
        if (m_buttonCount >= m_maxButtons)
            break;
        if (!(buttons & kind.flag))
            continue;
        QPushButton* button = m_buttons.value(m_buttonCount);
        button->setProperty(standardButtonProperty, kind.flag);
        button->setText(QCoreApplication::translate("QObject", kind.text));
        ++m_buttonCount;
    }
    // Places that got no flag stay hidden from the constructor.
    for (int place = 0; place < m_buttonCount; ++place)
        m_buttons.value(place)->setVisible(true);
}

void MessageBox::setContent(const QString& title, const QString& text, int icon)
{
    m_ui->title->setText(title);
    m_ui->text->setText(text);
    const QString resource = iconResource(icon);
    if (!resource.isEmpty())
        m_ui->iconlabel->setPixmap(QPixmap(resource));
}

void MessageBox::reject()
{
    // Escape and any other rejection report 0, even after a button was clicked earlier.
    m_clickedButton = 0;
    MoveableDialog::reject();
}

void MessageBox::slotFirstBtClicked()
{
    buttonClicked(0);
}

void MessageBox::slotSecondBtClicked()
{
    buttonClicked(1);
}

void MessageBox::slotThirdBtClicked()
{
    buttonClicked(2);
}

void MessageBox::buttonClicked(int place)
{
    // accept only ends exec's loop once this slot returns, so the flag stored next is in place
    // before run reads clickedButton.
    accept();
    m_clickedButton = m_buttons.value(place)->property(standardButtonProperty).toInt();
}

} // namespace WALLGRID
