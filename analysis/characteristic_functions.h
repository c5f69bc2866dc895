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

// Running sums of a trace and of its squares: sum over [a, b) in O(1). The energies are held
// for every sample; the sums only every 64 samples, the samples between added from the trace
// in order (so each comes out as the same number as a sum held for every sample would): the
// trace they were made from must outlive them, unchanged.
class Running_Sums {
public:
    explicit Running_Sums(const std::vector<double>& x);
    double sum(long a, long b) const { return prefix(clip(b)) - prefix(clip(a)); }
    double energy(long a, long b) const { return e_[clip(b)] - e_[clip(a)]; }
    // Mean square over [a, b) cut to the trace; `fallback` when nothing is left.
    double mean_energy(long a, long b, double fallback) const {
        a = clip(a);
        b = clip(b);
        if (b <= a) return fallback;
        return (e_[b] - e_[a]) / static_cast<double>(b - a);
    }
    long size() const { return static_cast<long>(e_.size()) - 1; }
    // The sum of x[0, k) for k in [0, size()], and the sample x[k] (the sum of x[0, k + 1) is
    // prefix(k) + sample(k)).
    double prefix(long k) const {
        const long j = k >> held_every;
        double s = p_[static_cast<std::size_t>(j)];
        for (long i = j << held_every; i < k; ++i) s = s + x_[i];
        return s;
    }
    double sample(long k) const { return x_[k]; }

private:
    friend double remove_drift_in_place(std::vector<double>& x, long half, Running_Sums& sums);
    static constexpr int held_every = 6;  // the sums held: of x[0, 64 j) at j
    void make_room(const std::vector<double>& x);
    long clip(long k) const { return k < 0 ? 0 : (k > size() ? size() : k); }
    std::vector<double, Unset_Allocator<double>> e_;  // the energy of x[0, k) at k
    std::vector<double> p_;
    const double* x_ = nullptr;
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
