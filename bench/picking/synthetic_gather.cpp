// Synthetic shot gathers for the picking benchmark. Everything is drawn from one 64-bit
// generator with its own normal deviates, so a seed gives the same gather on every machine.
#include "synthetic_gather.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

constexpr double pi = 3.14159265358979323846;

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {
        state_ = next() ^ 0x632BE59BD9B4E019ull;
        state_ = next();
    }
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    double log_uniform(double a, double b) { return std::exp(uniform(std::log(a), std::log(b))); }
    int integer(int a, int b) { return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1)); }
    bool chance(double p) { return uniform() < p; }
    double normal() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        double u = 0.0;
        while (u <= 1e-300) u = uniform();
        const double v = uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        spare_ = r * std::sin(2.0 * pi * v);
        has_spare_ = true;
        return r * std::cos(2.0 * pi * v);
    }

private:
    std::uint64_t state_;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

// A causal wavelet with a gradual onset: a damped sine whose envelope rises from zero as
// 1 - exp(-t / rise), so the arrival leaves the noise slowly.
struct Wavelet {
    double frequency = 50.0;
    double rise = 0.003;
    double decay = 0.02;
    double phase = 0.0;
    double operator()(double t) const {
        if (t <= 0.0) return 0.0;
        return std::sin(2.0 * pi * frequency * t + phase) * std::exp(-t / decay) * (1.0 - std::exp(-t / rise));
    }
};

void add_arrival(std::vector<double>& s, double first_time, double interval, double onset, double amplitude,
                 const Wavelet& w) {
    const double length = 6.0 * w.decay + 3.0 * w.rise;
    const long n = static_cast<long>(s.size());
    long k0 = static_cast<long>(std::floor((onset - first_time) / interval));
    long k1 = static_cast<long>(std::ceil((onset + length - first_time) / interval));
    k0 = std::max(k0, 0L);
    k1 = std::min(k1, n - 1);
    for (long k = k0; k <= k1; ++k) s[k] += amplitude * w(first_time + k * interval - onset);
}

// A two-pole resonance of radius `radius` at `theta` radians a sample, driven by white noise.
struct Resonator {
    double c1, c2, y1 = 0.0, y2 = 0.0;
    Resonator(double radius, double theta) : c1(2.0 * radius * std::cos(theta)), c2(-radius * radius) {}
    double step(double input) {
        const double y = c1 * y1 + c2 * y2 + input;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Coloured field noise: a resonant band of white noise, a slow drift, sometimes mains hum.
// With long > 0, a long-period band (at long_band Hz) of that weight over the rest.
std::vector<double> field_noise(Random& r, std::size_t n, double interval, double band, double hum,
                                double long_weight = 0.0, double long_band = 0.0) {
    std::vector<double> x(n, 0.0);
    const double radius = r.uniform(0.75, 0.95);
    const double theta = 2.0 * pi * std::min(band * interval, 0.45);
    Resonator fast(radius, theta);
    double drift = 0.0;
    const double drift_weight = r.uniform(0.0, 0.3);
    const double hum_phase = r.uniform(0.0, 2.0 * pi);
    // Run in before the first sample so the filter has reached its steady state.
    for (int k = 0; k < 200; ++k) fast.step(r.normal());
    for (std::size_t k = 0; k < n; ++k) {
        const double y = fast.step(r.normal());
        drift = 0.995 * drift + 0.1 * r.normal();
        x[k] = y + drift_weight * drift * 3.0 + hum * std::sin(2.0 * pi * 50.0 * k * interval + hum_phase);
    }
    if (long_weight > 0.0) {
        // A narrow resonance at a long period: swell, wind, traffic far off.
        std::vector<double> slow(n);
        Resonator swell(0.995, 2.0 * pi * std::min(long_band * interval, 0.45));
        double ms_fast = 0.0, ms_slow = 0.0;
        for (int k = 0; k < 2000; ++k) swell.step(r.normal());
        for (std::size_t k = 0; k < n; ++k) {
            const double z = swell.step(r.normal());
            slow[k] = z;
            ms_fast += x[k] * x[k];
            ms_slow += z * z;
        }
        const double g = ms_slow > 0.0 ? long_weight * std::sqrt(ms_fast / ms_slow) : 0.0;
        for (std::size_t k = 0; k < n; ++k) x[k] += g * slow[k];
    }
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(n);
    double rms = 0.0;
    for (double& v : x) {
        v -= mean;
        rms += v * v;
    }
    rms = std::sqrt(rms / static_cast<double>(n));
    if (rms > 0.0)
        for (double& v : x) v /= rms;
    return x;
}

}  // namespace

Synthetic_Gather make_synthetic_gather(std::uint64_t seed, double snr, bool far_weak_share) {
    Random r(seed);
    Synthetic_Gather g;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    const int receivers = r.integer(24, 96);
    const double spacings[] = {0.5, 1.0, 2.0, 2.5, 3.0, 5.0};
    const double dx = spacings[r.integer(0, 5)];
    const double intervals[] = {0.000125, 0.00025, 0.0005, 0.001};
    const double dt = intervals[r.integer(0, 3)];
    g.interval = dt;
    double f0 = r.uniform(30.0, 150.0);
    f0 = std::clamp(f0, 1.0 / (25.0 * dt), 1.0 / (8.0 * dt));  // 8 to 25 samples a period near the shot

    const double x0 = r.chance(0.5) ? 0.0 : r.uniform(0.0, 500.0);
    const double spread = dx * (receivers - 1);
    // The shot: at an end, inside the spread between receivers, or off the end.
    double xs = 0.0;
    const int place = r.integer(0, 2);
    if (place == 0) xs = x0 - r.uniform(0.25, 1.0) * dx;
    else if (place == 1) xs = x0 + dx * (r.integer(1, receivers - 2) + r.uniform(0.2, 0.8));
    else xs = x0 - r.uniform(2.0, 8.0) * dx - r.uniform(0.0, 0.3) * spread;
    if (r.chance(0.5) && place != 1) xs = x0 + spread + (x0 - xs);  // the other end

    // Layers: a direct wave over one or two refractors, a gentle dip, receiver statics.
    double v1 = r.uniform(250.0, 700.0);
    const double v2 = r.uniform(1200.0, 2500.0);
    const double v3 = r.uniform(2800.0, 5000.0);
    const bool two = r.chance(0.6);
    const double h1 = r.uniform(1.0, std::max(1.5, 0.12 * spread));
    const double h2 = r.uniform(2.0, std::max(3.0, 0.3 * spread));
    const double ti1 = 2.0 * h1 * std::sqrt(1.0 / (v1 * v1) - 1.0 / (v2 * v2));
    const double ti2 = 2.0 * h1 * std::sqrt(1.0 / (v1 * v1) - 1.0 / (v3 * v3)) +
                       2.0 * h2 * std::sqrt(1.0 / (v2 * v2) - 1.0 / (v3 * v3));
    const double dip = r.uniform(-0.15, 0.15) / v2;  // intercept change per metre
    const double static_ms = r.uniform(0.0, 0.6e-3);
    const double latency = r.chance(0.5) ? r.uniform(0.0, 2e-3) : 0.0;  // trigger latency of the source

    const double rise = r.uniform(0.03, 0.12) / f0;
    const double decay = r.uniform(0.6, 1.6) / f0;
    const double attenuation = r.uniform(50.0, 300.0);  // metres over which the frequency falls
    const double head_gain = r.uniform(0.5, 2.0);
    const double roll_gain = r.uniform(2.0, 10.0);
    const double v_roll = r.uniform(0.4, 0.85) * v1;
    const double band = f0 * r.uniform(0.3, 1.5);
    const double hum = r.chance(0.2) ? r.uniform(0.2, 1.0) : 0.0;

    // A share of the gathers, chosen by a generator of their own (the others stay as they were):
    // the far first arrivals weak and of low frequency under long-period noise, a strong air
    // wave and surface wave behind them.
    Random q(seed * 0x9E3779B97F4A7C15ull + 0x5EED);
    const bool far_weak = q.chance(0.25) && far_weak_share;
    double far_loss = 0.0, air_gain = 0.0, v_air = 340.0, long_weight = 0.0, long_band = 0.0, low_f = 1.0;
    if (far_weak) {
        v1 = std::max(v1, q.uniform(450.0, 700.0));
        far_loss = q.uniform(0.6, 1.5) * spread;   // metres over which the head wave weakens e-fold
        air_gain = q.uniform(3.0, 12.0);
        v_air = q.uniform(330.0, 345.0);
        long_weight = q.uniform(1.0, 3.0);
        low_f = q.uniform(0.25, 0.45);              // the far arrivals' frequency, of f0
        long_band = f0 * low_f * q.uniform(0.3, 0.8);
    }
    const double v_roll_used = far_weak ? std::min(v_roll, 0.9 * v_air) : v_roll;

    std::vector<double> times(receivers);
    double earliest = 1e9, latest = 0.0;
    std::vector<double> rx(receivers), statics(receivers, 0.0);
    for (int i = 0; i < receivers; ++i) {
        rx[i] = x0 + dx * i;
        const double d = std::max(std::fabs(rx[i] - xs), 0.3);  // as the samples are made
        const double mid = 0.5 * (rx[i] + xs) - xs;
        double t = d / v1;
        if (d > 0.0) {
            t = std::min(t, ti1 + dip * mid + d / v2);
            if (two) t = std::min(t, ti2 + dip * mid + d / v3);
        }
        // A receiver static (the weathering under that geophone) delays every arrival there.
        statics[i] = r.uniform(-static_ms, static_ms) * std::min(1.0, d / (2.0 * dx));
        t += latency + statics[i];
        times[i] = std::max(t, 0.0);
        earliest = std::min(earliest, times[i]);
        latest = std::max(latest, times[i]);
    }

    // The recording: a pre-trigger (negative DELAY), none, or a trigger delay (positive DELAY,
    // shorter than the earliest arrival less a few periods).
    double delay = 0.0;
    const double way = r.uniform();
    if (way < 0.4) delay = -r.uniform(0.002, 0.03);
    else if (way > 0.7 && earliest > 4.0 / f0) delay = r.uniform(0.3, 0.8) * (earliest - 3.0 / f0);
    const double length = latest + r.uniform(0.05, 0.25);
    std::size_t n = static_cast<std::size_t>(std::ceil((length - delay) / dt));
    n = std::min<std::size_t>(std::max<std::size_t>(n, 500), 16000);

    // Header positions: right, or with the shot typed as a station number, or the spread shifted,
    // or missing.
    const int header = r.integer(0, 9);
    const bool positions = header != 9;
    double header_xs = xs, shift = 0.0;
    if (header == 7) header_xs = std::round((xs - x0) / dx) + 1.0;
    if (header == 8) shift = r.uniform(-3.0, 3.0) * spread;

    const int dead = r.integer(1, 3), reversed = r.integer(1, 2);
    std::vector<int> kind(receivers, 0);  // 0 live, 1 dead (zero), 2 noise only, 3 reversed
    for (int k = 0; k < dead; ++k) kind[r.integer(0, receivers - 1)] = r.chance(0.5) ? 1 : 2;
    for (int k = 0; k < reversed; ++k) {
        const int i = r.integer(0, receivers - 1);
        if (kind[i] == 0) kind[i] = 3;
    }
    const bool aux = r.chance(0.3);

    std::vector<float> samples(n);
    // A noise-only channel (a geophone cut off) records the instrument's noise, below the ground
    // noise of every live channel, whatever its offset.
    std::vector<double> peaks;
    for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < receivers; ++i) {
        const double d = std::max(std::fabs(rx[i] - xs), 0.3);
        const double f = far_weak ? std::max(f0 / (1.0 + d / (0.3 * attenuation)), low_f * f0)
                                  : std::max(f0 / (1.0 + d / attenuation), 0.6 * f0);
        const double weak = far_weak ? std::exp(-d / far_loss) : 1.0;
        const double spread_loss = 1.0 / d;
        std::vector<double> s(n, 0.0);
        Wavelet w{f, rise * f0 / f, decay * f0 / f, 0.0};
        const double mid = 0.5 * (rx[i] + xs) - xs;
        // Direct wave, head waves (weaker, decaying faster), ground roll (slow, strong, low).
        const double lag = latency + statics[i];
        const double at[3] = {lag + d / v1, lag + ti1 + dip * mid + d / v2, lag + ti2 + dip * mid + d / v3};
        const double gain[3] = {spread_loss, weak * head_gain * spread_loss / std::sqrt(1.0 + d / 20.0),
                                weak * head_gain * spread_loss / (1.0 + d / 40.0)};
        const int waves = two ? 3 : 2;
        int first_wave = 0;
        for (int k = 0; k < waves; ++k) {
            add_arrival(s, delay, dt, at[k], gain[k], w);
            if (at[k] < at[first_wave]) first_wave = k;
        }
        Wavelet roll{f / 3.0, 1.5 * rise * f0 / f, 3.0 * decay * f0 / f, 0.0};
        add_arrival(s, delay, dt, lag + d / v_roll_used, roll_gain * spread_loss, roll);
        if (far_weak) {
            // The air wave: sharp, of the shot's own frequency, and loud.
            Wavelet air{1.5 * f0, 0.05 / f0, 0.5 / f0, 0.0};
            add_arrival(s, delay, dt, lag + d / v_air, air_gain * spread_loss, air);
        }
        // The peak of the first arrival: the largest amplitude of that wave alone within one
        // period of its onset (a stronger wave close behind it does not lift it).
        const double onset = times[i];
        double peak = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double t = delay + k * dt;
            if (t >= onset && t <= onset + 1.0 / f)
                peak = std::max(peak, std::fabs(gain[first_wave] * w(t - at[first_wave])));
        }
        if (pass == 0) {
            peaks.push_back(peak);
            if (i + 1 == receivers) std::sort(peaks.begin(), peaks.end());
            continue;
        }
        std::vector<double> noise = field_noise(r, n, dt, band, hum, long_weight, long_band);
        // The far-weak gathers' noise is the site's, the same on every trace: the level's ratio
        // holds for the median trace, the far ones lie well below it.
        const double noise_scale = far_weak ? peaks[peaks.size() / 2] / snr : peak > 0.0 ? peak / snr : 1.0;
        const double dead_scale = peaks[0] / snr;
        double sign = kind[i] == 3 ? -1.0 : 1.0;
        for (std::size_t k = 0; k < n; ++k) {
            double v = 0.0;
            if (kind[i] == 0 || kind[i] == 3) v = sign * s[k] + noise_scale * noise[k];
            else if (kind[i] == 2) v = 0.3 * dead_scale * noise[k];
            samples[k] = static_cast<float>(v * 1000.0);
        }
        const bool has_arrival = (kind[i] == 0 || kind[i] == 3) && onset >= delay + 2 * dt && onset < delay + (n - 2) * dt;
        g.onset.push_back(has_arrival ? onset : nan);
        g.live.push_back(has_arrival);
        g.dead.push_back(kind[i] == 1 || kind[i] == 2);
        Trace_Parameters p;
        p.number_of_samples = static_cast<std::uint32_t>(n);
        p.sample_interval = dt;
        p.delay = delay;
        p.descaling_factor = 1.0;
        p.number_of_stacks = 1;
        p.receiver_location = Location{rx[i] + shift, 0.0, 0.0};
        p.source_location = Location{header_xs + shift, 0.0, 0.0};
        g.record.add_trace(p, samples.data());
        if (!positions) {
            g.record.traces.back().delete_keyword("RECEIVER_LOCATION");
            g.record.traces.back().delete_keyword("SOURCE_LOCATION");
        }
    }
    if (aux) {
        // A trigger channel: a clean pulse at the shot, then nothing.
        for (std::size_t k = 0; k < n; ++k) {
            const double t = delay + k * dt;
            samples[k] = static_cast<float>((t >= 0.0 && t < 0.002 ? 5000.0 : 0.0) + 0.5 * r.normal());
        }
        Trace_Parameters p;
        p.number_of_samples = static_cast<std::uint32_t>(n);
        p.sample_interval = dt;
        p.delay = delay;
        p.descaling_factor = 1.0;
        p.number_of_stacks = 1;
        g.record.add_trace(p, samples.data());
        g.record.traces.back().delete_keyword("RECEIVER_LOCATION");
        g.record.traces.back().delete_keyword("SOURCE_LOCATION");
        g.onset.push_back(nan);
        g.live.push_back(false);
        g.dead.push_back(true);
    }
    std::ostringstream d;
    d << "seed " << seed << ": " << receivers << " receivers every " << dx << " m, dt " << dt * 1e3
      << " ms, f " << f0 << " Hz, shot at " << xs - x0 << " m (place " << place << "), v " << v1 << "/" << v2;
    if (two) d << "/" << v3;
    d << ", delay " << delay * 1e3 << " ms, header " << header << (aux ? ", aux" : "");
    if (far_weak) d << ", far weak (air " << air_gain << ", long noise " << long_weight << ")";
    g.description = d.str();
    g.far_weak = far_weak;
    return g;
}
