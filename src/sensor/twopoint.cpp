#include "twopoint.h"

#include "numbers.h"

#include <cmath>
#include <limits>

TwoPointResult computeTwoPoint(const TwoPointTexts &texts)
{
    TwoPointResult result;
    const auto rh = numbers::parse(texts.RH), rl = numbers::parse(texts.RL);
    const auto ra = numbers::parse(texts.RA), rb = numbers::parse(texts.RB);
    if (!rh || !rl || !ra || !rb)
        return result;
    const double a = *rh - *rl;
    const double b = *ra - *rb;
    if (std::isnan(b))
        return result;
    // RA below RB is refused with the same words: the sensor reading backwards is as unusable.
    if (!(b > 0)) {
        result.status = TwoPointResult::Status::ZeroDivisor;
        return result;
    }
    const double slope = numbers::floorOf(a / b * 10000);
    // The offset is computed in single precision, as the sensor's firmware does: near whole
    // hundredths that decides the last digit (RL 100, RB 99.7 gives 5030, not 5029).
    const double difference = *rl - *rb;
    const float c = float(difference);
    const float offset = float(numbers::floorOf(double(c) * 100) + 5000);
    if (!std::isfinite(slope) || !std::isfinite(difference) || !std::isfinite(offset) ||
        std::fabs(difference) > double(std::numeric_limits<float>::max()))
        return result;
    result.status = TwoPointResult::Status::Ok;
    result.slopeText = numbers::plainDigits(slope);
    result.offsetText = numbers::plainDigits(double(offset));
    return result;
}
