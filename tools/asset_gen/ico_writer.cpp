/*
 * Builds a Windows icon file in memory: a 6-byte header, one 16-byte directory entry per image,
 * then each image's bitmap body. Every body is built before the directory is written, so each
 * entry can carry its size and an offset summed from the end of the directory. A body is a 40-byte
 * info header declaring double height, bottom-up 32-bit colour rows, then 1-bit mask rows where
 * fully transparent pixels are set.
 */
#include "ico_writer.h"

#include <QtEndian>

namespace qm::assets {
namespace {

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

QByteArray bitmap(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  // Mask rows are padded to whole 32-bit words: a 20 px width needs 20 bits, one word of 4 bytes;
  // 40 px needs two words, 8 bytes.
  const int maskStride = ((w + 31) / 32) * 4;
  QByteArray out;
  put32(out, 40);  // header size
  put32(out, quint32(w));
  put32(out, quint32(h * 2));  // colour rows then mask rows
  put16(out, 1);               // planes
  put16(out, 32);              // bits per pixel
  put32(out, 0);               // no compression
  // Image data size: a 16 px image gives 16*16*4 = 1024 colour bytes plus 4*16 = 64 mask bytes.
  put32(out, quint32(w * h * 4 + maskStride * h));
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) put32(out, row[x]);  // ARGB32 is B, G, R, A in little-endian memory
  }
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QByteArray mask(maskStride, '\0');
    for (int x = 0; x < w; ++x)
      if (qAlpha(row[x]) == 0) mask[x / 8] = char(quint8(mask[x / 8]) | (0x80 >> (x % 8)));
    out += mask;
  }
  return out;
}

}  // namespace

QByteArray icoFile(const QList<QImage>& images) {
  QByteArray out;
  put16(out, 0);
  // After the reserved zero word, type 1 marks an icon rather than a cursor.
  put16(out, 1);
  put16(out, quint16(images.size()));
  QList<QByteArray> bodies;
  for (const QImage& image : images) bodies << bitmap(image);
  // Bodies start after the header and directory: with seven images the first offset is 6 + 112 =
  // 118.
  quint32 offset = 6 + 16 * quint32(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    const int w = images[i].width(), h = images[i].height();
    // A width or height byte of 0 stands for 256.
    out += char(w >= 256 ? 0 : w);
    out += char(h >= 256 ? 0 : h);
    out += char(0);  // no palette
    out += char(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, quint32(bodies[i].size()));
    put32(out, offset);
    offset += quint32(bodies[i].size());
  }
  for (const QByteArray& body : bodies) out += body;
  return out;
}

}  // namespace qm::assets
