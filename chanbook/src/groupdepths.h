#pragma once

#include "chanbook.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

namespace WALLGRID {

// Where each of `groups` lands in the written tree: its depth below "ChannelTree"
// (1 for a top-level group), or 0 when it does not hang from the root: its parent is
// unknown, or it is part of, or below, a loop of parents. Within `groups` children
// hang from the last group of their parent's uid; `earlier` holds the depths of the
// groups added before them, by uid. Linear in the number of groups.
QVector<int> groupDepths(const QList<GroupInfo>& groups, const QHash<QString, int>& earlier);

} // namespace WALLGRID
