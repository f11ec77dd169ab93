#pragma once
// A small picture as the stored previews hold it: PNG bytes in standard Base64.

#include <QBuffer>
#include <QImage>
#include <QString>

namespace talvik::test {

inline QString tinyImageBase64(QSize size = {8, 6}, QColor fill = Qt::red) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

}  // namespace talvik::test
