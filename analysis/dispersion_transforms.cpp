/*
 * Computes the power of a gather at each velocity and bin, one row per velocity, not yet
 * normalised. Three transforms work on spectra: they undo the delay that a trial velocity gives
 * each trace, sum over the traces and take the size of the sum. The slant stack does the same
 * shift and sum in time and transforms the result afterwards. The spectra, offsets and weights are
 * parallel arrays, and the offsets must run near to far.
 */
#include "analysis/dispersion_transforms.h"

#include <algorithm>
#include <cmath>

#include "analysis/dispersion_spectra.h"

namespace {

constexpr double two_pi = 2.0 * M_PI;

// Trapezoid weights over unevenly spaced offsets: half the distance to each neighbour.
std::vector<double> trapezoid_weights(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> w(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Offsets 10, 12, 16 give the weights 1, 3, 2, whose sum is the length of the spread.
        // Descending offsets would make them negative.
        const double half = 0.5 * (x[i + 1] - x[i]);
        w[i] += half;
        w[i + 1] += half;
    }
    return w;
}

// The plane-wave sums of phase_shift and fk: | sum_i weight_i a_i(f) exp(+i 2 pi f x_i / v) |,
// squared when asked. The factor exp(+i 2 pi f_k x / v) of bin k is advanced from bin to bin by
// one rotation (the bins are evenly spaced): two sines and cosines per trace and velocity
// instead of one per bin. Four velocities at a time, whose rotations are independent of each
// other, keep the processor's units busy.
void plane_wave_power(const std::vector<double>& re, const std::vector<double>& im, std::size_t count,
                      const std::vector<double>& offsets, const std::vector<double>& weights, const Frequency_Bins& bins,
                      const std::vector<double>& velocities, bool squared, std::vector<double>& power) {
    constexpr std::size_t lanes = 4;
    const std::size_t nv = velocities.size();
    power.assign(nv * count, 0.0);
    // For each bin, four real sums are followed by four imaginary ones, so the inner loop works on
    // neighbouring values.
    std::vector<double> acc(2 * lanes * count);
    const double f0 = static_cast<double>(bins.first) * bins.step;
    for (std::size_t j0 = 0; j0 < nv; j0 += lanes) {
        const std::size_t used = std::min(lanes, nv - j0);
        std::fill(acc.begin(), acc.end(), 0.0);
        double kv[lanes];
        // A short last block repeats its last velocity in the spare lanes, which keeps the inner
        // loops at a fixed width. With 10 velocities the third block uses two lanes, and the other
        // two repeat velocities[9].
        for (std::size_t q = 0; q < lanes; ++q) kv[q] = two_pi / velocities[j0 + std::min(q, used - 1)];
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double* ar = re.data() + i * count;
            const double* ai = im.data() + i * count;
            double zr[lanes], zi[lanes], rr[lanes], ri[lanes];
            for (std::size_t q = 0; q < lanes; ++q) {
                // The phase at the first kept bin and the advance per bin. At 200 per second, an
                // offset of 20 and bins 0.5 Hz apart, the advance is 0.314 radians.
                const double phase0 = kv[q] * f0 * offsets[i], dphase = kv[q] * bins.step * offsets[i];
                // The weight goes into the starting value; the rotation has modulus 1, so it
                // carries through all bins.
                zr[q] = weights[i] * std::cos(phase0);
                zi[q] = weights[i] * std::sin(phase0);
                rr[q] = std::cos(dphase);
                ri[q] = std::sin(dphase);
            }
            double* a = acc.data();
            for (std::size_t k = 0; k < count; ++k, a += 2 * lanes) {
                const double xr = ar[k], xi = ai[k];
                for (std::size_t q = 0; q < lanes; ++q) {
                    a[q] += xr * zr[q] - xi * zi[q];
                    a[lanes + q] += xr * zi[q] + xi * zr[q];
                    // The new real part is held back because the imaginary part still needs the
                    // old one.
                    const double nr = zr[q] * rr[q] - zi[q] * ri[q];
                    zi[q] = zr[q] * ri[q] + zi[q] * rr[q];
                    zr[q] = nr;
                }
            }
        }
        // Only the lanes in use are written, so the repeated ones never reach past the last row.
        for (std::size_t q = 0; q < used; ++q) {
            double* row = power.data() + (j0 + q) * count;
            const double* a = acc.data();
            for (std::size_t k = 0; k < count; ++k, a += 2 * lanes) {
                const double p = a[q] * a[q] + a[lanes + q] * a[lanes + q];
                row[k] = squared ? p : std::sqrt(p);
            }
        }
    }
}

}  // namespace

void phase_shift_power(const Gather_Spectra& spectra, const std::vector<double>& offsets, const Frequency_Bins& bins,
                       const std::vector<double>& velocities, std::vector<double>& power) {
    // Each spectrum at unit modulus (a bin of no energy stays zero).
    std::vector<double> re = spectra.re, im = spectra.im;
    // Works on copies, leaving the caller's spectra as they are. Only the phase of each value
    // survives, so strong and weak traces count alike apart from their weights.
    for (std::size_t m = 0; m < re.size(); ++m) {
        const double a = std::hypot(re[m], im[m]);
        if (a > 0.0) {
            re[m] /= a;
            im[m] /= a;
        }
    }
    plane_wave_power(re, im, spectra.count, offsets, trapezoid_weights(offsets), bins, velocities, false, power);
}

namespace {

// exp(i (arg H0(z) - z)) and its derivative by z, from the Bessel functions.
void hankel_turn(double z, std::complex<double>& value, std::complex<double>& slope) {
    // Needs z above 0, where Y0 is finite.
    const double j0 = std::cyl_bessel_j(0.0, z), y0 = std::cyl_neumann(0.0, z);
    // A jump of 2 pi in atan2 does not show in the complex value, so the table can be interpolated
    // across it.
    value = std::polar(1.0, std::atan2(y0, j0) - z);
    // By the Wronskian of J0 and Y0, the argument grows at 2 / (pi z (J0^2 + Y0^2)); the -1 comes
    // from the z taken off.
    slope = std::complex<double>(0.0, 2.0 / (M_PI * z * (j0 * j0 + y0 * y0)) - 1.0) * value;
}

inline std::complex<double> hermite(const std::complex<double>& a, const std::complex<double>& da, const std::complex<double>& b,
                             const std::complex<double>& db, double step, double t) {
    // Here t runs from 0 at a to 1 at b, so the derivatives are scaled by step. The curve meets
    // both values and both slopes.
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * a + (t3 - 2 * t2 + t) * step * da + (-2 * t3 + 3 * t2) * b + (t3 - t2) * step * db;
}

}  // namespace

Hankel_Phase::Hankel_Phase(double z_max) {
    // The two extra nodes give every z up to z_max a node on its right: a span of 7.3 steps makes
    // 10 nodes, 0 to 9. No far table is built when z_max does not pass far_from.
    const std::size_t far_nodes =
        z_max > far_from ? static_cast<std::size_t>(std::ceil((z_max - far_from) / far_step)) + 2 : 0;
    far_.resize(far_nodes);
    for (std::size_t n = 0; n < far_nodes; ++n)
        hankel_turn(far_from + static_cast<double>(n) * far_step, far_[n].value, far_[n].slope);
    // Near 0, Y0 varies as ln z, so these nodes are evenly spaced in ln z. Their slopes are
    // multiplied by z to match, as the interpolation is in that variable too.
    const std::size_t near_nodes = static_cast<std::size_t>(std::ceil(std::log(far_from / near_from) / near_step)) + 2;
    near_.resize(near_nodes);
    for (std::size_t n = 0; n < near_nodes; ++n) {
        const double z = near_from * std::exp(static_cast<double>(n) * near_step);
        hankel_turn(z, near_[n].value, near_[n].slope);
        near_[n].slope *= z;  // by ln z
    }
}

double Hankel_Phase::exact(double z) {
    // The limit towards 0, where Y0 goes to minus infinity while J0 goes to 1.
    if (z <= 0.0) return -M_PI / 2;
    return std::atan2(std::cyl_neumann(0.0, z), std::cyl_bessel_j(0.0, z));
}

std::complex<double> Hankel_Phase::turn(double z) const {
    // Taking z off the argument leaves a slowly varying phase, which tends to -pi/4 for large z;
    // that is what lets a table stand in for the Bessel functions.
    if (z >= far_from) {
        const double u = (z - far_from) / far_step;
        const std::size_t n = static_cast<std::size_t>(u);
        if (n + 1 < far_.size())
            return hermite(far_[n].value, far_[n].slope, far_[n + 1].value, far_[n + 1].slope, far_step,
                           u - static_cast<double>(n));
    } else if (z >= near_from) {
        const double u = std::log(z / near_from) / near_step;
        const std::size_t n = static_cast<std::size_t>(u);
        if (n + 1 < near_.size())
            return hermite(near_[n].value, near_[n].slope, near_[n + 1].value, near_[n + 1].slope, near_step,
                           u - static_cast<double>(n));
    }
    // Reached for z below near_from, zero included, and for z past the end of the far table:
    // slower, but without a limit on z.
    return std::polar(1.0, exact(z) - z);
}

void beamformer_power(const Gather_Spectra& spectra, const std::vector<double>& offsets, const Frequency_Bins& bins,
                      const std::vector<double>& velocities, bool cylindrical, std::vector<double>& power) {
    const std::size_t count = spectra.count;
    // R is the product of one vector with its conjugate, so the quadratic form reduces to the
    // squared modulus of one sum over the traces. No matrix is formed in either branch.
    if (!cylindrical) {
        const std::vector<double> ones(offsets.size(), 1.0);
        plane_wave_power(spectra.re, spectra.im, count, offsets, ones, bins, velocities, true, power);
        return;
    }
    power.assign(velocities.size() * count, 0.0);
    const double f_last = static_cast<double>(bins.last) * bins.step;
    const double x_far = offsets.empty() ? 0.0 : std::fabs(offsets.back());
    const double v_low = velocities.empty() ? 1.0 : *std::min_element(velocities.begin(), velocities.end());
    // The largest argument comes from the highest frequency, the farthest offset and the slowest
    // velocity, with 1 to spare. At 100 Hz, an offset of 50 and a velocity of 100 it is 314.2, so
    // the table is made for 315.2.
    const Hankel_Phase hankel(two_pi * f_last * x_far / v_low + 1.0);
    const double f0 = static_cast<double>(bins.first) * bins.step;
    std::vector<double> acc_re(count), acc_im(count);
    for (std::size_t j = 0; j < velocities.size(); ++j) {
        std::fill(acc_re.begin(), acc_re.end(), 0.0);
        std::fill(acc_im.begin(), acc_im.end(), 0.0);
        const double kv = two_pi / velocities[j];
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double* ar = spectra.re.data() + i * count;
            const double* ai = spectra.im.data() + i * count;
            const double x = std::fabs(offsets[i]);
            // conj(s_i) = exp(+i arg H0(k x)) = exp(+i k x) exp(i (arg H0(k x) - k x)): the first
            // factor advanced from bin to bin by one rotation, the second from the table.
            const double z0 = kv * f0 * x, dz = kv * bins.step * x;
            // The modulus x is the offset's share of W, so a trace at the source itself adds
            // nothing.
            std::complex<double> plane = std::polar(x, z0);
            const std::complex<double> rotation = std::polar(1.0, dz);
            for (std::size_t k = 0; k < count; ++k) {
                // The table's argument is worked out afresh for each bin, while the plane wave is
                // advanced only after its use, so both belong to bin k.
                const std::complex<double> c = plane * hankel.turn(z0 + static_cast<double>(k) * dz);
                acc_re[k] += ar[k] * c.real() - ai[k] * c.imag();
                acc_im[k] += ar[k] * c.imag() + ai[k] * c.real();
                plane *= rotation;
            }
        }
        double* row = power.data() + j * count;
        for (std::size_t k = 0; k < count; ++k) row[k] = acc_re[k] * acc_re[k] + acc_im[k] * acc_im[k];
    }
}

void slant_stack_power(const Surface_Gather& gather, const Frequency_Bins& bins, const std::vector<double>& velocities,
                       std::vector<double>& power) {
    const std::size_t count = bins.last - bins.first + 1;
    power.assign(velocities.size() * count, 0.0);
    std::size_t length = 0;
    for (const Gather_Trace& t : gather.traces) length = std::max(length, t.samples.size());
    // Without samples the image stays all zero.
    if (length == 0) return;
    // tau runs over the window of the trace that starts first; a trace that starts later is
    // read at its own times.
    double t0 = gather.traces.front().first_time;
    for (const Gather_Trace& t : gather.traces) t0 = std::min(t0, t.first_time);
    const double dt = gather.interval;
    std::vector<float> stack(length);
    std::vector<double> re(count), im(count);
    Real_Spectrum fft(bins.points);
    for (std::size_t j = 0; j < velocities.size(); ++j) {
        std::fill(stack.begin(), stack.end(), 0.0f);
        const double p = 1.0 / velocities[j];
        for (const Gather_Trace& t : gather.traces) {
            // u(tau + p x): sample m of the stack reads the trace at (t0 + m dt + p x - first) / dt.
            const double shift = (t0 + p * t.offset - t.first_time) / dt;
            // Rounding down, not towards 0, keeps frac from 0 to 1 for a trace that starts later
            // than t0: a shift of -0.25 gives -1 and 0.75.
            const long whole = static_cast<long>(std::floor(shift));
            const float frac = static_cast<float>(shift - static_cast<double>(whole));
            const long n = static_cast<long>(t.samples.size());
            const float* u = t.samples.data();
            // Limits m so that both s and s + 1 lie inside the trace. A trace that is empty or
            // shifted right out gives an empty range and adds nothing.
            const long m_begin = std::max(0L, -whole), m_end = std::min(static_cast<long>(length), n - 1 - whole);
            for (long m = m_begin; m < m_end; ++m) {
                const long s = m + whole;
                stack[static_cast<std::size_t>(m)] += u[s] + frac * (u[s + 1] - u[s]);
            }
        }
        fft.transform(stack.data(), length, bins.first, bins.last, re.data(), im.data());
        double* row = power.data() + j * count;
        // The amplitude, not its square, as in phase_shift; both beamformers give squares.
        for (std::size_t k = 0; k < count; ++k) row[k] = std::hypot(re[k], im[k]);
    }
}
