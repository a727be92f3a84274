#include "geo/dms.h"

#include "geo/formulas.h"

namespace qvchart::geo {

double dmsToDegrees(double v) {
  return formulas::degreesOf(v);
}

double dmsToRadians(double v) {
  return formulas::radiansOf(v);
}

double reducedLatitude(double v) {
  return formulas::reducedLatitudeOf(v);
}

std::int16_t wholeDegrees(double angle) {
  return formulas::wholeDegreesOf(angle);
}

}  // namespace qvchart::geo
