#pragma once
// The media the people send, made on the spot: a picture, a short recording and a one-page PDF.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>

namespace media_acceptance {

// A photo-like JPEG: a gradient with a few shapes, so that it neither compresses to nothing nor decodes
// to one colour.
inline QByteArray samplePictureJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor(40, 90, 200));
  sky.setColorAt(1, QColor(250, 190, 80));
  p.fillRect(image.rect(), sky);
  p.setBrush(QColor(20, 130, 60));
  p.drawEllipse(QRect(width / 5, height / 2, width / 2, height / 3));
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 88);
  return out;
}

// One second of a 440 Hz tone: 16 kHz, mono, 16-bit PCM in a WAV file.
inline QByteArray sampleToneWav() {
  constexpr int rate = 16000;
  QByteArray pcm(rate * 2, Qt::Uninitialized);
  for (int i = 0; i < rate; ++i)
    qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
  QByteArray wav;
  const auto u32 = [&wav](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    wav.append(b, 4);
  };
  const auto u16 = [&wav](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    wav.append(b, 2);
  };
  wav.append("RIFF");
  u32(36 + pcm.size());
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  wav.append("data");
  u32(pcm.size());
  return wav + pcm;
}

inline QByteArray samplePdf() {
  return QByteArrayLiteral(
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
}

}  // namespace media_acceptance
