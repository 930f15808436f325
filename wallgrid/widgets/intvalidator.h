#pragma once

#include <QIntValidator>

namespace WALLGRID {

// An integer validator stricter than QIntValidator: no leading "+", no leading zero (so
// "0" itself is refused), no group separators (neither "," nor the locale's own), and no
// number that can only grow past the top of the range. What it accepts is read with its
// locale(), which also knows that locale's digits.
class IntValidator : public QIntValidator
{
    Q_OBJECT

public:
    using QIntValidator::QIntValidator;

    State validate(QString& input, int& pos) const override;
};

} // namespace WALLGRID
