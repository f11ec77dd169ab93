#pragma once
// Talvik's own marketing templates, painted with QPainter: a product photo card, a price list, a
// vertical market-day flyer, a wide shop sign and a square social post. Each carries the business's
// name, trade, brand colour and logo (when it has them) and the label that says it was made from a
// template. The video's frames are the same templates in the vertical format. Painting text needs a
// GUI application (talvik-cloud runs one on the offscreen platform).

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace cloud::local::assistant {

struct MarketingBrand {
  QString name;    // "Your business" when the business has none
  QString trade;   // its category; may be empty
  QColor colour;   // its brand colour, else Talvik's green
  QImage logo;     // null when it has none the cloud can read
};

enum class MarketingTemplate { productPhoto, priceList, flyer, shopSign, socialPost };

class MarketingTemplates {
 public:
  MarketingTemplates() = delete;

  static inline const QString label = QStringLiteral("Made from a Talvik template");
  static inline const QColor talvikGreen = QColor(0x07, 0x5E, 0x54);

  // The template for the purpose the app's presets send; a social post for any other purpose.
  static MarketingTemplate forPurpose(const QString &purpose);
  // The picture's size in pixels.
  static QSize sizeOf(MarketingTemplate kind);
  // "0F8A5F", "#0f8a5f": the colour; anything else (or a colour too pale to carry white text) gives
  // Talvik's green.
  static QColor brandColour(const QString &hex);
  // Whether pictures can be painted in this process.
  static bool canPaint();

  static QImage picture(const MarketingBrand &brand, MarketingTemplate kind, const QString &prompt);
  // The video's cards, 720 x 1280: the business, the prompt on the purpose's template, the close.
  static QList<QImage> videoFrames(const MarketingBrand &brand, const QString &prompt, const QString &purpose);
  // What the picture shows: the prompt without the app's lead-in ("A clean product photograph of "...),
  // its first letter in capitals.
  static QString subjectOf(const QString &prompt);
  // A price list's rows: the prompt cut at commas, semicolons, "and" and new lines, at most eight.
  static QStringList priceRows(const QString &prompt);
};

}  // namespace cloud::local::assistant
