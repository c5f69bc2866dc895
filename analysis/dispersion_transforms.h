#ifndef QUARRIX_ANALYSIS_DISPERSION_TRANSFORMS_H
#define QUARRIX_ANALYSIS_DISPERSION_TRANSFORMS_H

#include <complex>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/dispersion_spectra.h"

// The four transforms of dispersion.h. Each writes power[j * count + k] for velocities[j] and
// bin first + k, not yet normalised; `offsets` are the traces' offsets, near to far.

// Park, Miller and Xia (1998): | sum over traces of w_i U_i / |U_i| exp(+i 2 pi f x_i / v) |,
// w_i the trapezoid weights of the offsets as they are.
void phase_shift_power(const Gather_Spectra& spectra, const std::vector<double>& offsets, const Frequency_Bins& bins,
                       const std::vector<double>& velocities, std::vector<double>& power);

// The frequency-domain beamformer: s^H (R o W) s with R = U U^H. For the one shot of a gather R
// has rank one, and the power is | sum over traces of W_i U_i conj(s_i) |^2 with W_i = x_i
// (cylindrical, W_ij = x_i x_j) or 1 (plane waves); conj(s_i) = exp(+i arg H0(k x_i)) or
// exp(+i k x_i), k = 2 pi f / v.
void beamformer_power(const Gather_Spectra& spectra, const std::vector<double>& offsets, const Frequency_Bins& bins,
                      const std::vector<double>& velocities, bool cylindrical, std::vector<double>& power);

// The tau-p transform: per slowness p = 1 / v the stack over traces of u_i(tau + p x_i), linearly
// interpolated between samples, zero beyond each trace's window, then the modulus of its
// spectrum (the same zero padding as the traces').
void slant_stack_power(const Surface_Gather& gather, const Frequency_Bins& bins, const std::vector<double>& velocities,
                       std::vector<double>& power);

// The phase of the Hankel function of the first kind, arg H0(z) = arg(J0(z) + i Y0(z)), for
// z >= 0 (-pi/2 at 0), from std::cyl_bessel_j and std::cyl_neumann. The beamformer asks for it
// at every trace, frequency and velocity, so turn() gives exp(i (arg H0(z) - z)), a slowly
// turning unit number, from a table: nodes every 0.1 from z = 2 up to z_max, and every 0.01 in
// ln z from z = 0.001 up to 2 (where the phase changes as ln z does), each with its exact
// derivative (d arg H0 / dz = 2 / (pi z |H0|^2)), and cubic Hermite interpolation between them.
// Beyond the tables the functions are called.
class Hankel_Phase {
public:
    explicit Hankel_Phase(double z_max);
    std::complex<double> turn(double z) const;
    double operator()(double z) const { return z + std::arg(turn(z)); }
    static double exact(double z);

private:
    struct Node {
        std::complex<double> value, slope;  // slope: by z (far) or by ln z (near)
    };
    static constexpr double far_from = 2.0, far_step = 0.1;
    static constexpr double near_from = 1e-3, near_step = 0.01;  // in ln z
    std::vector<Node> far_, near_;
};

#endif
