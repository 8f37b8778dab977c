#pragma once
// The game's trigonometry, computed by code of our own rather than the C
// library's: C libraries round the last bit differently, and a replay must
// run bit for bit the same in every build, the desktop's and the browser's.
extern "C" double kp_musl_cos(double x);

namespace kp {

inline double Cos(double x) { return kp_musl_cos(x); }

}  // namespace kp
