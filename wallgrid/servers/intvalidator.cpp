#include "intvalidator.h"

namespace WALLGRID {

QValidator::State IntValidator::validate(QString& input, int& pos) const
{
    if (input.startsWith(QLatin1Char('+')) || input.startsWith(QLatin1Char('0'))
        || input.contains(QLatin1Char(',')))
        return Invalid;

    const State state = QIntValidator::validate(input, pos);
    if (state != Intermediate || bottom() < 0)
        return state;
    // QIntValidator lets e.g. 65536 through as intermediate for a top of 65535 because it
    // has no more digits than the top; without negatives, more digits only make it larger,
    // so such a number can never become acceptable.
    bool isNumber = false;
    const qlonglong value = input.toLongLong(&isNumber);
    return isNumber && value > top() ? Invalid : Intermediate;
}

} // namespace WALLGRID
