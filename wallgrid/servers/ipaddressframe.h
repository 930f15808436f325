#pragma once

#include <QFrame>

#include <array>

class QLabel;

namespace WALLGRID {

class IpLineEdit;

// A four-field IPv4 address editor with dots drawn over the joints between the fields.
class IpAddressFrame : public QFrame
{
    Q_OBJECT

public:
    explicit IpAddressFrame(QWidget* parent = nullptr);

    // The address with each field as a decimal number: an empty field counts as 0, so the
    // result is never empty ("0.0.0.0" when nothing is entered).
    QString text() const;
    // Fills the fields from a dotted quad; anything else empties all four.
    void setText(const QString& text);
    static bool isDottedQuad(const QString& text);

    IpLineEdit* field(int index) const { return m_fields.at(index); }

signals:
    void signalTextchanged(const QString& text);
    void signalTextEdit(const QString& text);
    void signalIpChanged();

public slots:
    void slotTextChanged(const QString& text);
    void slotTextEdit(const QString& text);
    // A pasted address fills all four fields; one that is not an address changes none.
    void slotAddressPasted(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString rawText() const;
    void placeDots();

    std::array<IpLineEdit*, 4> m_fields{};
    std::array<QLabel*, 3> m_dots{};
};

} // namespace WALLGRID
