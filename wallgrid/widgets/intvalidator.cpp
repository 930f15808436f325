#include "widgets/intvalidator.h"

namespace WALLGRID {

QValidator::State IntValidator::validate(QString& input, int& pos) const
{
    const QLocale numbers = locale();
    if (input.startsWith(QLatin1Char('+')) || input.startsWith(QLatin1Char('0'))
        || input.startsWith(numbers.zeroDigit()) || input.contains(QLatin1Char(','))
        || input.contains(numbers.groupSeparator()))
        return Invalid;

    const State state = QIntValidator::validate(input, pos);
    if (state != Intermediate || bottom() < 0)
        return state;
    // QIntValidator lets e.g. 65536 through as intermediate for a top of 65535 because it
    // has no more digits than the top; without negatives, more digits only make it larger,
    // so such a number can never become acceptable.
    bool isNumber = false;
    const qlonglong value = numbers.toLongLong(input, &isNumber);
    return isNumber && value > top() ? Invalid : Intermediate;
}

} // namespace WALLGRID
