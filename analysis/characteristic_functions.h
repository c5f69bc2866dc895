#ifndef QUARRIX_ANALYSIS_CHARACTERISTIC_FUNCTIONS_H
#define QUARRIX_ANALYSIS_CHARACTERISTIC_FUNCTIONS_H

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// The per-trace measures of the first-break picker, over one trace's samples in memory.

// An allocator that leaves the numbers it makes room for unset, for arrays filled right after
// (no pass that only writes zeros).
template <class T>
struct Unset_Allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unset_Allocator<U>;
    };
    Unset_Allocator() noexcept = default;
    template <class U>
    Unset_Allocator(const Unset_Allocator<U>&) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
};

class Running_Sums;
double remove_drift_in_place(std::vector<double>& x, long half, Running_Sums& sums);

// Running sums of a trace and of its squares: sum over [a, b) in O(1).
class Running_Sums {
public:
    explicit Running_Sums(const std::vector<double>& x);
    double sum(long a, long b) const { return s_[2 * clip(b)] - s_[2 * clip(a)]; }
    double energy(long a, long b) const { return s_[2 * clip(b) + 1] - s_[2 * clip(a) + 1]; }
    // Mean square over [a, b) cut to the trace; `fallback` when nothing is left.
    double mean_energy(long a, long b, double fallback) const {
        a = clip(a);
        b = clip(b);
        if (b <= a) return fallback;
        return (s_[2 * b + 1] - s_[2 * a + 1]) / static_cast<double>(b - a);
    }
    long size() const { return static_cast<long>(s_.size() / 2) - 1; }

private:
    friend double remove_drift_in_place(std::vector<double>& x, long half, Running_Sums& sums);
    long clip(long k) const { return k < 0 ? 0 : (k > size() ? size() : k); }
    std::vector<double, Unset_Allocator<double>> s_;  // the sum and the energy of x[0, k) at 2 k and 2 k + 1
};

// The trace with the moving average of the 2 * half + 1 samples up to each sample taken off: the
// slow drift of field noise goes, and since only earlier samples are averaged, no energy of an
// arrival moves ahead of its onset.
std::vector<double> remove_drift(const std::vector<double>& x, long half);

// The same in place, returning dominant_period of the result (one pass fewer over the trace);
// with `sums`, the Running_Sums of the result are made on the way too.
double remove_drift_in_place(std::vector<double>& x, long half);
double remove_drift_in_place(std::vector<double>& x, long half, Running_Sums& sums);

// The dominant period of a trace in samples, from the ratio of the energy of its differences to
// its energy (a narrow band at frequency f gives (2 pi f dt)^2).
double dominant_period(const std::vector<double>& x);

// The same from the sums that make it: of x[k]^2 and of (x[k] - x[k-1])^2 over k >= 1, in order.
double dominant_period_of(double energy, double difference_energy);

// The noise floor of a trace: a low quantile of the mean square over blocks of `block` samples.
double noise_floor(const Running_Sums& sums, long block);

// Maeda's AIC over the samples [a, b]: the split k in [lo, hi] (a < lo <= hi < b) minimising
// (k - a) log var(x[a, k)) + (b - k) log var(x[k, b]), the onset of the part after it.
// Returns lo when the window is too short.
long aic_onset(const Running_Sums& sums, long a, long b, long lo, long hi);

#endif
