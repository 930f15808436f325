#include "groupdepths.h"

namespace WALLGRID {

QVector<int> groupDepths(const QList<GroupInfo>& groups, const QHash<QString, int>& earlier)
{
    QHash<QString, int> lastIndex;
    for (int i = 0; i < groups.size(); ++i)
        lastIndex.insert(groups.at(i).groupUid, i);

    constexpr int unknown = -1;
    constexpr int onChain = -2;
    QVector<int> depths(groups.size(), unknown);
    QVector<int> chain;
    for (int start = 0; start < groups.size(); ++start) {
        // Climb from `start` until a group whose depth is known; `above` is the depth
        // of the parent of the chain's last group.
        int above = 0;
        for (int i = start;;) {
            if (depths.at(i) != unknown) {
                above = depths.at(i) == onChain ? 0 : depths.at(i); // a loop hangs from nothing
                break;
            }
            const QString& parentUid = groups.at(i).parentGroupUid;
            if (parentUid.isEmpty()) {
                depths[i] = above = 1;
                break;
            }
            depths[i] = onChain;
            chain.append(i);
            const auto parent = lastIndex.constFind(parentUid);
            if (parent == lastIndex.cend()) {
                above = earlier.value(parentUid, 0);
                break;
            }
            i = parent.value();
        }
        for (int k = chain.size() - 1; k >= 0; --k) {
            above = above > 0 ? above + 1 : 0;
            depths[chain.at(k)] = above;
        }
        chain.clear();
    }
    return depths;
}

} // namespace WALLGRID
