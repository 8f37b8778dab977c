/* What the cosine below needs of musl's internal libm.h, written for this
 * copy: the word access and the hints it uses, and its functions' names. */
#ifndef KP_MUSL_COS_LIBM_H
#define KP_MUSL_COS_LIBM_H
#include <float.h>
#include <math.h>
#include <stdint.h>

/* Both builds evaluate doubles as doubles (SSE2 and WebAssembly). */
#define double_t double

#define GET_HIGH_WORD(hi, d)                 \
    do {                                     \
        union { double f; uint64_t i; } u_;  \
        u_.f = (d);                          \
        (hi) = (uint32_t)(u_.i >> 32);       \
    } while (0)

#define FORCE_EVAL(x)                        \
    do {                                     \
        volatile double v_ = (x);            \
        (void)v_;                            \
    } while (0)

#define predict_false(x) __builtin_expect(!!(x), 0)

#ifdef __cplusplus
extern "C" {
#endif
int kp_musl_rem_pio2(double x, double* y);
int kp_musl_rem_pio2_large(double* x, double* y, int e0, int nx, int prec);
double kp_musl_k_cos(double x, double y);
double kp_musl_k_sin(double x, double y, int iy);
double kp_musl_cos(double x);
#ifdef __cplusplus
}
#endif
#endif
