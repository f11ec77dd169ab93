/*
 * Builds the share maps that a chat message carries for a post or a flow, reads them back, and
 * shows them as a tappable card. The static readers get their fields through shareField, so a null
 * field reaches the card as empty text. The constructor lays the card out once from those readers
 * and leaves out the picture, text or author it has no data for. Painting adds the rounded box
 * behind the child widgets, and a left-button release inside the card calls open, which picks the
 * viewer through opensFor.
 */
#include "app/chat/share/share_message_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/shell/navigation/navigation_service.h"
#include "app/common/media/app_network_image.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int cardWidth = 260;
constexpr qreal cardRadius = 20;

// An empty result stands for a null field as well as for an empty text, so callers need to test
// just isEmpty().
QString shareField(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  return v.asString();
}

// The flow's inline preview cropped to fill the card's width, with the centred play button.
class FlowPicture : public QWidget {
 public:
  FlowPicture(QImage image, QWidget *parent) : QWidget(parent), image(std::move(image)) { setFixedSize(cardWidth, 200); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF target = size();
    // Scales the picture until it covers the target, then maps the overhang back to image pixels.
    // A 400 by 400 image over 260 by 200 scales to 260 by 260, so the source starts 30 * 400 / 260
    // = 46 pixels down and is 400 wide and about 308 high. The image must not be null, as its size
    // is a divisor; the card checks that before it makes this widget.
    const QSizeF scaled = QSizeF(image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    const QRectF source((scaled.width() - target.width()) / 2 * image.width() / scaled.width(),
                        (scaled.height() - target.height()) / 2 * image.height() / scaled.height(),
                        target.width() * image.width() / scaled.width(), target.height() * image.height() / scaled.height());
    p.drawImage(QRectF(QPointF(0, 0), target), image, source);
    const QRectF circle(width() / 2.0 - 22, height() / 2.0 - 22, 44, 44);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(circle);
    QPainterPath arrow;
    // The triangle reaches 6 to the left and 10 to the right of the centre, because its weight
    // lies near the flat side; its centroid then sits less than a pixel off the circle's centre.
    arrow.moveTo(circle.center() + QPointF(-6, -9));
    arrow.lineTo(circle.center() + QPointF(10, 0));
    arrow.lineTo(circle.center() + QPointF(-6, 9));
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
  }

 private:
  QImage image;
};

QColor primaryOf(const QWidget *w) { return w->palette().color(QPalette::Highlight); }

}  // namespace

// The parameters are all QString, so the compiler accepts them in the wrong order; they are sorted
// by name, not in the order of the map.
kit::Map ShareMessageCard::post(const QString &authorId, const QString &authorName, const QString &imageUrl,
                               const QString &postId, const QString &snippet, const QString &url) {
  return kit::Map{{QStringLiteral("type"), QStringLiteral("post")}, {QStringLiteral("id"), postId},
                  {QStringLiteral("snippet"), snippet},         {QStringLiteral("authorId"), authorId},
                  {QStringLiteral("authorName"), authorName},   {QStringLiteral("imageUrl"), imageUrl},
                  {QStringLiteral("url"), url}};
}

// The limit counts base64 characters: 60,000 of them hold 45,000 bytes of picture. A longer
// preview is replaced by empty text and not cut, since a cut one would not hold the whole image;
// the card then has no picture.
kit::Map ShareMessageCard::flow(const QString &authorId, const QString &authorName, const QString &previewBase64,
                               const QString &title, const QString &url, const QString &videoId) {
  return kit::Map{{u"type"_s, u"flow"_s},
                  {u"id"_s, videoId},
                  {u"title"_s, title},
                  {u"authorId"_s, authorId},
                  {u"authorName"_s, authorName},
                  {u"previewBase64"_s, previewBase64.size() > maxFlowPreviewChars ? QString() : previewBase64},
                  {u"url"_s, url}};
}

QString ShareMessageCard::typeOf(const kit::Map &m) { return shareField(m, u"type"_s); }
QString ShareMessageCard::idOf(const kit::Map &m) { return shareField(m, u"id"_s); }

ShareMessageCard::Opens ShareMessageCard::opensFor(const kit::Map &m) {
  // Tested before the type, so neither viewer is asked to open an empty id.
  if (idOf(m).isEmpty()) return Opens::nothing;
  const QString type = typeOf(m);
  if (type == u"flow"_s) return Opens::flowVideo;
  if (type == u"post"_s) return Opens::feedPost;
  return Opens::nothing;
}

QImage ShareMessageCard::flowPreview(const kit::Map &m) {
  if (typeOf(m) != u"flow"_s) return {};
  const QString encoded = shareField(m, u"previewBase64"_s);
  if (encoded.isEmpty()) return {};
  // With this option a stray character makes the decoding fail; by default Qt would skip it and
  // hand on damaged bytes. Bytes that are no known image format give a null QImage too, so the
  // caller has one case to test.
  const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return QImage::fromData(*decoded);
}

QString ShareMessageCard::imageUrlOf(const kit::Map &m) {
  return typeOf(m) == u"flow"_s ? QString() : shareField(m, u"imageUrl"_s);
}

QString ShareMessageCard::labelOf(const kit::Map &m) {
  return typeOf(m) == u"flow"_s ? u"TALVIK FLOW"_s : u"TALVIK POST"_s;
}

QString ShareMessageCard::actionOf(const kit::Map &m) {
  return typeOf(m) == u"flow"_s ? u"Watch on Flow"_s : u"Open the post"_s;
}

QString ShareMessageCard::textOf(const kit::Map &m) {
  // The snippet steps in when the title is absent or null. A title that is present but empty still
  // wins, and the card then shows no text.
  const QString title = m.contains(u"title"_s) && !m.value(u"title"_s).isNull() ? shareField(m, u"title"_s)
                                                                                : shareField(m, u"snippet"_s);
  return title.trimmed();
}

QString ShareMessageCard::authorOf(const kit::Map &m) { return shareField(m, u"authorName"_s); }

ShareMessageCard::ShareMessageCard(kit::Map shareRef, QWidget *parent) : QWidget(parent), ref(std::move(shareRef)) {
  setObjectName(u"shareMessageCard"_s);
  setFixedWidth(cardWidth);
  setCursor(Qt::PointingHandCursor);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const bool flow = isFlow();
  const QString title = textOf(ref);
  const QString by = authorOf(ref);

  if (flow) {
    const QImage preview = flowPreview(ref);
    // Without a usable preview `picture` stays null, and the card starts with its label row.
    if (!preview.isNull()) picture = new FlowPicture(preview, this);
  } else if (const QString url = imageUrlOf(ref); !url.isEmpty()) {
    AppNetworkImageOptions options;
    options.fit = ImageFit::cover;
    options.alignment = Qt::AlignCenter;
    options.width = cardWidth;
    options.height = 140;
    auto *image = new AppNetworkImage(url, options, this);
    image->setFixedSize(cardWidth, 140);
    picture = image;
  }
  if (picture) column->addWidget(picture);

  auto *content = new QVBoxLayout;
  content->setContentsMargins(12, 10, 12, 10);
  content->setSpacing(0);
  auto *labelRow = new QHBoxLayout;
  labelRow->setSpacing(4);
  auto *icon = new QLabel(this);
  kit::Icons::show(icon, flow ? u"play_circle"_s : u"article"_s, primaryOf(this), 14);
  label = new QLabel(labelOf(ref), this);
  QFont labelFont = label->font();
  labelFont.setPixelSize(11);
  labelFont.setBold(true);
  labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  label->setFont(labelFont);
  label->setForegroundRole(QPalette::PlaceholderText);
  labelRow->addWidget(icon);
  labelRow->addWidget(label);
  labelRow->addStretch();
  content->addLayout(labelRow);

  if (!title.isEmpty()) {
    content->addSpacing(4);
    body = new QLabel(this);
    QFont f = body->font();
    f.setWeight(QFont::DemiBold);
    body->setFont(f);
    body->setWordWrap(true);
    // At most three lines, the last one ending in an ellipsis.
    const QFontMetrics fm(f);
    // The card's width less the content's left and right margins of 12 each: 260 - 24 = 236.
    const int inner = cardWidth - 24;
    QStringList lines;
    QString rest = title;
    while (!rest.isEmpty() && lines.size() < 3) {
      // Tries the whole rest first and steps back one space at a time until it fits. For "aaa bbb
      // ccc" the cut goes from 11 to 7, giving the line "aaa bbb" and the rest "ccc". A word wider
      // than the line has no space to step back to and loses one character at a time; the cut
      // stays at 1 or more, so the outer loop moves on.
      int cut = rest.size();
      while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > inner) {
        const int space = rest.lastIndexOf(u' ', cut - 1);
        cut = space > 0 ? space : cut - 1;
      }
      lines << rest.left(cut).trimmed();
      rest = rest.mid(cut).trimmed();
    }
    // What is left over is joined to the third line again, so that the ellipsis falls where the
    // width ends and not at the last word break.
    if (!rest.isEmpty()) lines.last() = fm.elidedText(lines.last() + u' ' + rest, Qt::ElideRight, inner);
    body->setText(lines.join(u'\n'));
    // The label's own text now holds line breaks and perhaps an ellipsis; the property keeps the
    // uncut text.
    body->setProperty("fullText", title);
    content->addWidget(body);
  }
  if (!by.isEmpty()) {
    content->addSpacing(4);
    author = new QLabel(this);
    QFont f = author->font();
    f.setPixelSize(13);
    author->setFont(f);
    author->setForegroundRole(QPalette::PlaceholderText);
    author->setText(QFontMetrics(f).elidedText(by, Qt::ElideRight, cardWidth - 24));
    content->addWidget(author);
  }
  content->addSpacing(8);
  action = new QLabel(actionOf(ref), this);
  QFont actionFont = action->font();
  actionFont.setPixelSize(13);
  actionFont.setWeight(QFont::DemiBold);
  action->setFont(actionFont);
  // The palette's highlight is the scheme's primary.
  kit::setThemedPalette(action, QPalette::WindowText, &kit::ColorScheme::primary);
  content->addWidget(action);
  column->addLayout(content);
  // These margins belong to the widget, not the layout: paintEvent draws inside contentsRect(),
  // which leaves a gap of 4 above the box and 2 below it.
  setContentsMargins(0, 4, 0, 2);
}

void ShareMessageCard::open(const kit::Map &ref) {
  const QString id = idOf(ref);
  switch (opensFor(ref)) {
    // Nothing waits for the viewer here; the detached task runs on by itself under the given name.
    case Opens::flowVideo: kit::detach(NavigationService::openFlowVideo(id), u"ShareMessageCard.open"_s); break;
    case Opens::feedPost: kit::detach(NavigationService::openFeedPost(id), u"ShareMessageCard.open"_s); break;
    case Opens::nothing: break;
  }
}

void ShareMessageCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so half a pixel of inset keeps the border inside the
  // widget and sharp: at width 260 it runs from 0.5 to 259.5.
  const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, cardRadius, cardRadius);
  p.fillPath(shape, palette().color(QPalette::Base));
  QColor border = primaryOf(this);
  border.setAlphaF(0.18);
  p.setPen(QPen(border, 1));
  p.drawPath(shape);
}

void ShareMessageCard::mouseReleaseEvent(QMouseEvent *event) {
  // The widget that took the press also gets the release when the pointer has left it, so the rect
  // test lets the user cancel by dragging off the card.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  QWidget::mouseReleaseEvent(event);
}
