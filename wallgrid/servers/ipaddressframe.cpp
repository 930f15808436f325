/*
 * A four-field IPv4 editor: each field is an IpLineEdit linked to its neighbours, and three dot
 * labels sit over the boundaries between them. text() normalises each part through toInt, while
 * rawText() keeps the fields as typed and is what the change signals carry. A pasted full dotted
 * quad is spread across all four fields.
 */
#include "servers/ipaddressframe.h"

#include "servers/iplineedit.h"
#include "widgets/stylebackground.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

namespace WALLGRID {

namespace {
const QSize dotSize(5, 26);
}

IpAddressFrame::IpAddressFrame(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);

    // Every field feeds the same three slots, which report the whole address rather than one
    // field.
    for (IpLineEdit*& field : m_fields) {
        field = new IpLineEdit(this);
        layout->addWidget(field);
        connect(field, &QLineEdit::textChanged, this, &IpAddressFrame::slotTextChanged);
        connect(field, &QLineEdit::textEdited, this, &IpAddressFrame::slotTextEdit);
        connect(field, &IpLineEdit::signalAddressPasted, this, &IpAddressFrame::slotAddressPasted);
    }
    for (size_t i = 0; i + 1 < m_fields.size(); ++i) {
        // Links neighbours both ways; the first field gets no previous and the last no next.
        m_fields[i]->setNextEdit(m_fields[i + 1]);
        m_fields[i + 1]->setPreviousEdit(m_fields[i]);
        setTabOrder(m_fields[i], m_fields[i + 1]);
    }
    // A form's tab order takes the frame as one stop: through the proxy, Tab comes in at the
    // first field and leaves after the fourth.
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(m_fields.front());

    for (QLabel*& dot : m_dots) {
        dot = new QLabel(QStringLiteral("."), this);
        dot->setFixedSize(dotSize);
        dot->setAlignment(Qt::AlignCenter);
        dot->setAttribute(Qt::WA_TranslucentBackground);
    }
    placeDots();
}

QString IpAddressFrame::text() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_fields[0]->text().toInt())
        .arg(m_fields[1]->text().toInt())
        .arg(m_fields[2]->text().toInt())
        .arg(m_fields[3]->text().toInt());
}

bool IpAddressFrame::isDottedQuad(const QString& text)
{
    // Each part must be 0 to 255 in at most three digits, and exactly four parts are required.
    static const QRegularExpression dottedQuad(QRegularExpression::anchoredPattern(
        QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)")));
    return dottedQuad.match(text).hasMatch();
}

void IpAddressFrame::slotAddressPasted(const QString& address)
{
    if (!isDottedQuad(address))
        return;
    setText(address);
    m_fields.back()->setFocus();
}

void IpAddressFrame::setText(const QString& text)
{
    const bool valid = isDottedQuad(text);
    // Four parts are certain only when valid, so parts.at is used only then; otherwise all four
    // fields are cleared.
    const QStringList parts = text.split(QLatin1Char('.'));
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(valid ? parts.at(int(i)) : QString());
}

QString IpAddressFrame::rawText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(), m_fields[3]->text());
}

void IpAddressFrame::slotTextChanged(const QString& text)
{
    // Setting the shortened text raises textChanged again and re-enters this slot.
    if (!text.isEmpty() && (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char('+')))) {
        if (auto* field = qobject_cast<QLineEdit*>(sender()))
            field->setText(text.chopped(1));
    }
    emit signalTextchanged(rawText());
    emit signalIpChanged();
}

void IpAddressFrame::slotTextEdit(const QString& /*text*/)
{
    emit signalTextEdit(rawText());
}

void IpAddressFrame::placeDots()
{
    const int y = (height() - dotSize.height()) / 2;
    // Dots sit at quarters of the width: at 200 pixels wide they go to x 50, 100 and 150, and a
    // height of 30 puts them at y 2.
    for (size_t i = 0; i < m_dots.size(); ++i)
        m_dots[i]->move(width() * int(i + 1) / 4, y);
}

void IpAddressFrame::paintEvent(QPaintEvent* event)
{
    // Painted as a plain styled widget, so that the ipBox rules of the style sheet apply.
    QPainter painter(this);
    paintStyleBackground(this, painter);
    // The painter ends before QFrame paints, so only one painter is active on the widget at a
    // time.
    painter.end();
    QFrame::paintEvent(event);
    // Repositioned on every paint, so the dots follow resizes.
    placeDots();
}

} // namespace WALLGRID
