#include "servers/iplineedit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>

#include <memory>

namespace WALLGRID {

namespace {

const int fieldTop = 255;

// Qt's standard context menu tells its actions apart only by their texts, which end with
// the shortcut.
bool isPasteAction(const QAction* action)
{
    const QString shortcut = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    return action->text().endsWith(QLatin1Char('\t') + shortcut);
}

} // namespace

IpLineEdit::IpLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(3);
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    // QIntValidator would take 256 to 299 as intermediate input and keep them; a field
    // must only ever hold 0 to 255 (leading zeros allowed, as in "007").
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[01]?\\d?\\d|2[0-4]\\d|25[0-5]")), this));
    setProperty("lineEdit", true);
    connect(this, &QLineEdit::textEdited, this, &IpLineEdit::slotTextEdit);
}

void IpLineEdit::slotTextEdit(const QString& text)
{
    QIntValidator validator(0, fieldTop);
    QString input = text;
    int pos = 0;
    if (validator.validate(input, pos) != QValidator::Acceptable || text.size() < 2)
        return;
    // Two digits from 26 on cannot take a third one without passing 255.
    if (text.size() == 3 || text.toInt() * 10 > fieldTop)
        focusNext();
}

void IpLineEdit::focusNext()
{
    if (!m_next)
        return;
    m_next->setFocus();
    m_next->selectAll();
}

void IpLineEdit::focusInEvent(QFocusEvent* event)
{
    selectAll();
    QLineEdit::focusInEvent(event);
}

void IpLineEdit::slotPaste()
{
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    if (text.contains(QLatin1Char('.')))
        emit signalAddressPasted(text);
    else
        paste();
}

void IpLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        if (!isPasteAction(action))
            continue;
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, &IpLineEdit::slotPaste);
    }
    menu->exec(event->globalPos());
}

void IpLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        slotPaste();
        return;
    }
    if (event->key() == Qt::Key_Period && !text().isEmpty())
        focusNext();
    else if (event->key() == Qt::Key_Backspace && m_previous && text().isEmpty())
        m_previous->setFocus();
    QLineEdit::keyPressEvent(event);
}

} // namespace WALLGRID
