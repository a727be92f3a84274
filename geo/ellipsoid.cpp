#include "geo/ellipsoid.h"

#include <cmath>
#include <limits>

namespace qvchart::geo {

double guardedAtan2(double y, double x) {
  const double xGuarded = x == 0 ? zeroGuard : x;
  const double r = std::atan(y / xGuarded);
  return x < 0 ? r + pi : r;
}

double guardedAsin(double a) {
  const double b = std::sqrt(1 - a * a);
  const double bGuarded = b == 0 ? zeroGuard : b;
  return std::atan(a / bGuarded);
}

double reduceAngle(double x, double m) {
  if (!(m > 0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return x - std::floor(x / m) * m;
}

GeodesicInverse geodesicInverse(double theta1, double lambda1, double theta2, double lambda2) {
  constexpr double f = flattening;

  // Steps 1-5: the chord of the points on the auxiliary sphere. Only the
  // difference of the longitudes enters, unreduced.
  const double dLambda = lambda2 - lambda1;
  const double dTheta = (theta2 - theta1) / 2;
  const double thetaM = (theta1 + theta2) / 2;
  const double sd = std::sin(dTheta);
  const double cd = std::cos(dTheta);
  const double sm = std::sin(thetaM);
  const double cm = std::cos(thetaM);
  const double H = cd * cd - sm * sm;
  const double sinHalfDLambda = std::sin(dLambda / 2);
  const double L = sd * sd + H * (sinHalfDLambda * sinHalfDLambda);

  // Step 7 divides by L and by 1 - L: the two ends of its range have no
  // geodesic of their own here.
  if (L == 0) {
    return {0, 0};
  }
  if (!(L < 1)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }

  // Steps 6-13: the angular distance and its second-order correction.
  const double d = 2 * guardedAsin(std::sqrt(L));
  const double U = (2 / (1 - L)) * (sm * sm) * (cd * cd);
  const double V = 2 * (sd * sd) * (cm * cm) / L;
  const double X = U + V;
  const double Y = U - V;
  const double sinD = std::sin(d);
  const double T = d / sinD;
  const double D = 4 * (T * T);
  const double E = 2 * std::cos(d);
  const double A = D * E;
  const double B = 2 * D;
  const double C = T - (A - E) / 2;
  const double N1 = X * (A + C * X);
  const double N2 = Y * (B + E * Y);
  const double N3 = D * X * Y;
  const double delta1 = f * (T * X - Y) / 4;
  const double delta2 = (f * f) * (N1 - N2 + N3) / 64;
  const double s = (T - delta1 + delta2) * sinD;

  // Steps 14-20: the longitude correction and the forward azimuth.
  const double M = 32 * T - (20 * T - A) * X - (B + 4) * Y;
  const double K = 2 * Y - E * (4 - X);
  const double G = f * T / 2 + (f * f) * M / 64;
  const double Q = -K * G * std::tan(dLambda) / 4;
  const double mu = (dLambda + Q) / 2;
  const double cosMu = std::cos(mu);
  const double sinMu = std::sin(mu);
  const double u = guardedAtan2(sd * cosMu, cm * sinMu);
  const double v = guardedAtan2(-cd * cosMu, sm * sinMu);
  const double alpha = reduceAngle(u + v, twoPi);
  return {s, alpha};
}

}  // namespace qvchart::geo
