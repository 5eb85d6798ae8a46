#pragma once

#include <QByteArray>

namespace qm::assets {

// A small struck bell as a 16-bit mono 44.1 kHz WAV file: a sum of inharmonic partials (hum, prime,
// minor third, fifth, nominal and upper partials, each a touch detuned against a twin so it shimmers),
// the higher ones dying away faster, after a soft strike. Deterministic: the same bytes every run.
QByteArray bellWav();

}  // namespace qm::assets
