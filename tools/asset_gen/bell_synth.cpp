#include "bell_synth.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qm::assets {
namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 2.4;
constexpr double kPrime = 880.0;  // A5: bright enough to notice, soft enough not to startle

struct Partial {
  double ratio;
  double amplitude;
  double decaySeconds;  // time to fall to 1/e
};

// Ratios of a tuned bell (hum, prime, tierce, quint, nominal, and the partials above).
constexpr Partial kPartials[] = {
    {0.5, 0.30, 1.50},  {1.0, 1.00, 1.10},  {1.19, 0.42, 0.80}, {1.50, 0.26, 0.62}, {2.00, 0.50, 0.48},
    {2.51, 0.16, 0.30}, {2.66, 0.14, 0.26}, {3.01, 0.10, 0.20}, {4.17, 0.06, 0.12},
};

void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

}  // namespace

QByteArray bellWav() {
  const int count = int(kSeconds * kRate);
  std::vector<double> samples(size_t(count), 0.0);
  const double twoPi = 2.0 * std::numbers::pi;
  std::uint32_t noise = 0x2545F491u;  // fixed seed: the file is reproducible
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double v = 0.0;
    for (const Partial& p : kPartials) {
      const double f = kPrime * p.ratio;
      const double env = std::exp(-t / p.decaySeconds);
      // A twin 0.6 Hz away gives the slow beating of a real bell.
      v += p.amplitude * env * (0.7 * std::sin(twoPi * f * t) + 0.3 * std::sin(twoPi * (f + 0.6) * t + 0.4));
    }
    // The strike: a few milliseconds of soft noise.
    noise = noise * 1664525u + 1013904223u;
    const double white = double(noise >> 8) / double(1u << 24) * 2.0 - 1.0;
    v += 0.15 * white * std::exp(-t / 0.004);
    // Soft attack (no click) and a gentle fade at the very end.
    const double attack = std::min(1.0, t / 0.003);
    const double release = std::min(1.0, (kSeconds - t) / 0.25);
    samples[size_t(i)] = v * attack * release;
  }
  double peak = 0.0;
  for (double s : samples) peak = std::max(peak, std::abs(s));
  const double gain = peak > 0 ? 0.70 / peak : 0.0;  // about -3 dBFS

  QByteArray data;
  data.reserve(count * 2);
  for (double s : samples) put16(data, quint16(qint16(std::lround(s * gain * 32767.0))));

  QByteArray out;
  out += "RIFF";
  put32(out, quint32(36 + data.size()));
  out += "WAVE";
  out += "fmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, quint32(data.size()));
  out += data;
  return out;
}

}  // namespace qm::assets
