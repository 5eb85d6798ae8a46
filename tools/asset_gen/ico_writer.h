#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace qm::assets {

// A Windows .ico holding every image (at most 256 px) as a 32-bit bitmap with its alpha channel and a
// matching transparency mask, readable by every Windows version and by Qt's ICO reader.
QByteArray icoFile(const QList<QImage>& images);

}  // namespace qm::assets
