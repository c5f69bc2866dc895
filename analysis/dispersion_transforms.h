#ifndef QUARRIX_ANALYSIS_DISPERSION_TRANSFORMS_H
#define QUARRIX_ANALYSIS_DISPERSION_TRANSFORMS_H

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

// arg(J0(z) + i Y0(z)), the phase of the Hankel function H0 of the first kind, for z >= 0
// (-pi/2 at 0); from std::cyl_bessel_j and std::cyl_neumann, through a table with the exact
// derivative (2 / (pi z |H0|^2)) between nodes beyond z = 2.
class Hankel_Phase {
public:
    explicit Hankel_Phase(double z_max);
    double operator()(double z) const;
    static double exact(double z);

private:
    double step_ = 0.05;
    std::vector<double> value_, slope_;  // arg H0 - z, and its derivative, at 2 + n step
};

#endif
