#pragma once

#include <QStyledItemDelegate>

namespace WALLGRID {

// Paints items exactly as the base delegate, but never with the focus frame.
class NoFocusStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace WALLGRID
