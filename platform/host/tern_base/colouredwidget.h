#pragma once

#include <QColor>
#include <QWidget>

namespace TERN_BASE_MODULE {

// A plain widget filled with one colour (and then with its style-sheet background, if any).
class ColouredWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColouredWidget(QWidget* parent = nullptr);

    // Colour text such as "#2b2f3a"; an invalid text clears the fill.
    void setColor(const QString& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace TERN_BASE_MODULE
