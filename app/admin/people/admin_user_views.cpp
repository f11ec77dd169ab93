/*
 * Builds the small widgets the user screens share and turns account fields and wire words into
 * display text. DetailGrid makes its tiles once and afterwards only moves them between one and two
 * columns as its width changes. UserAvatar decodes its picture in the constructor, so painting
 * only chooses between the picture and an initial taken from displayName(). ElidedLabel keeps the
 * whole text apart from the shown text and cuts it again on each resize.
 */
#include "app/admin/people/admin_user_views.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QFontMetrics>
#include <QPainter>
#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_round_picture.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_users {

QString displayName(const AdminUserProfile &p) {
  const QString name = p.displayName.trimmed();
  if (!name.isEmpty()) return name;
  if (!p.email.trimmed().isEmpty()) return p.email.section(u'@', 0, 0);
  return p.uid;
}

// Only the first letter of each piece is raised; the other letters stay as they came, so
// "KYC_pending" gives "KYC Pending". Doubled underscores leave an empty piece, which must be
// skipped because it has no first character.
QString titleCase(const QString &text) {
  if (text.isEmpty()) return {};
  QStringList pieces = QString(text).replace(u'_', u' ').split(u' ');
  for (QString &piece : pieces)
    if (!piece.isEmpty()) piece[0] = piece[0].toUpper();
  return pieces.join(u' ');
}

StatusChip::StatusChip(const QString &label, const QColor &color, QWidget *parent) : QLabel(label, parent), tone(color) {
  setObjectName(u"statusChip"_s);
  const AdminPillColours pill = adminPillColours(color);
  setStyleSheet(u"QLabel{color:%1;background:%2;border-radius:11px;padding:4px 12px;font-size:12px;font-weight:700;}"_s.arg(
      pill.ink.name(QColor::HexRgb), pill.ground.name(QColor::HexRgb)));
  // Maximum keeps a layout from stretching the pill wider than its text.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAccessibleName(QString());  // screen readers skip it
}

// `tiles` is filled in the order of `entries`, so tiles[i] shows entries[i]; valueOf() relies on
// that pairing.
DetailGrid::DetailGrid(QList<DetailItem> items, QWidget *parent) : QWidget(parent), entries(std::move(items)) {
  setObjectName(u"detailGrid"_s);
  for (const DetailItem &item : entries) {
    auto *tile = new QWidget(this);
    tile->setObjectName(u"detailTile"_s);
    tile->setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(tile, [](const kit::ThemeData &t) {
      QColor fill = t.colors.surfaceVariant;
      fill.setAlphaF(0.5);
      // HexArgb keeps the half alpha set above; HexRgb would drop it and paint the tile solid.
      return u"#detailTile{background:%1;border-radius:10px;}"_s.arg(fill.name(QColor::HexArgb));
    });
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    auto *label = new QLabel(item.label, tile);
    kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
    auto *value = new QLabel(item.value.isEmpty() ? u"Unavailable"_s : item.value, tile);
    // valueOf() finds the value label by this object name, so the two must change together.
    value->setObjectName(u"detailValue"_s);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    column->addWidget(label);
    column->addWidget(value);
    tiles << tile;
  }
  grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
  grid->setColumnStretch(0, 1);
  // The first layout is one column, matching `twoColumns`; resizeEvent() moves the tiles once the
  // real width is known.
  arrange(false);
}

// Reads the text on screen, not the stored item, so an empty value comes back as "Unavailable".
// With duplicate labels the first tile wins.
QString DetailGrid::valueOf(const QString &label) const {
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (entries[i].label == label) return tiles[i]->findChild<QLabel *>(u"detailValue"_s)->text();
  return {};
}

void DetailGrid::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const bool two = event->size().width() >= 560;
  if (two != twoColumns) arrange(two);
}

// Takes the tiles out of the grid and puts them back in order. The fifth tile (i = 4) lands in row
// 2, column 0 with two columns, and in row 4, column 0 with one.
void DetailGrid::arrange(bool two) {
  twoColumns = two;
  for (QWidget *tile : tiles) grid->removeWidget(tile);
  const int across = two ? 2 : 1;
  for (qsizetype i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], int(i / across), int(i % across));
  // Without the return to 0, the empty second column would go on taking half the width after a
  // switch to one column.
  grid->setColumnStretch(1, two ? 1 : 0);
}

UserAvatar::UserAvatar(const AdminUserProfile &profile, int radius, QWidget *parent) : QWidget(parent), r(radius) {
  setFixedSize(2 * r, 2 * r);
  const QString name = displayName(profile);
  initial = name.isEmpty() ? u"?"_s : name.left(1).toUpper();
  if (!profile.photoPreviewBase64.isEmpty()) {
    // Strict decoding: malformed text gives no bytes, `picture` stays null and the initial is
    // drawn.
    const auto decoded = QByteArray::fromBase64Encoding(profile.photoPreviewBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) picture.loadFromData(*decoded);
  }
}

void UserAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  admin_round::faintDisc(p, rect());
  if (!picture.isNull()) {
    admin_round::clippedImage(p, rect(), picture);
    return;
  }
  QFont f = font();
  f.setBold(true);
  // The letter is 80 % of the radius, so radius 20 gives 16 pixels; the floor of 10 applies up to
  // radius 12.
  f.setPixelSize(std::max(10, r * 8 / 10));
  p.setFont(f);
  p.setPen(kit::theme().colors.primary);
  p.drawText(rect(), Qt::AlignCenter, initial);
}

QWidget *sectionTitle(const QString &title, const QString &caption, QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto *heading = new QLabel(title, box);
  heading->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  column->addWidget(heading);
  if (!caption.isEmpty()) {
    auto *muted = new QLabel(caption, box);
    muted->setWordWrap(true);
    kit::setThemedColor(muted, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
    column->addWidget(muted);
  }
  return box;
}

QWidget *iconBadge(const QString &icon, const QColor &colour, int iconSize, QWidget *parent) {
  auto *badge = new QLabel(parent);
  badge->setObjectName(u"iconBadge"_s);
  badge->setFixedSize(36, 36);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"QLabel#iconBadge{background:rgba(%1,%2,%3,0.12);border-radius:18px;}"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
  badge->setPixmap(kit::Icons::pixmap(icon, colour, iconSize, badge->devicePixelRatioF()));
  badge->setAccessibleName(icon);
  return badge;
}

// At least one line is allowed whatever `lines` says. The Ignored width policy lets a layout give
// the label less than its text needs, which is when cut() has work to do.
ElidedLabel::ElidedLabel(const QString &text, int lines, QWidget *parent) : QLabel(parent), whole(text), most(std::max(1, lines)) {
  setToolTip(text.contains(u'\n') || text.size() > 40 ? text : QString());
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cut();
}

// The width asks for the first paragraph uncut, while the height counts the lines now shown. That
// is why cut() announces a geometry change when the text changes.
QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(whole.section(u'\n', 0, 0)), fm.lineSpacing() * std::min<int>(most, int(text().count(u'\n')) + 1)};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent *event) {
  QLabel::resizeEvent(event);
  cut();
}

void ElidedLabel::cut() {
  const QFontMetrics fm(font());
  const int width = std::max(1, contentsRect().width());
  // Lay the words out line by line; what does not fit in the last allowed line is cut with an ellipsis.
  QStringList shown;
  const QStringList paragraphs = whole.split(u'\n');
  for (int p = 0; p < paragraphs.size() && shown.size() < most; ++p) {
    QString rest = paragraphs[p];
    while (shown.size() < most) {
      const bool lastLine = shown.size() + 1 == most;
      const bool moreAfter = p + 1 < paragraphs.size();
      // A paragraph that fits still isn't taken as it stands on the last line when more paragraphs
      // follow; they are joined on below so the elision covers them too.
      if (fm.horizontalAdvance(rest) <= width && !(lastLine && moreAfter)) {
        shown << rest;
        break;
      }
      if (lastLine) {
        shown << fm.elidedText(rest + (moreAfter ? u" "_s + paragraphs.mid(p + 1).join(u' ') : QString()), Qt::ElideRight, width);
        break;
      }
      // The longest run of words that fits, else the longest run of characters.
      int fit = rest.size();
      while (fit > 1 && fm.horizontalAdvance(rest.left(fit)) > width) --fit;
      // Looks one character past the run, so a word ending exactly at the edge stays whole. For
      // "hello world" a run of 5 finds the blank at 5 and keeps "hello"; a run of 8 steps back to
      // the same blank.
      const int blank = rest.left(fit + 1).lastIndexOf(u' ');
      if (fit < rest.size() && blank > 0) fit = blank;
      shown << rest.left(fit);
      rest = rest.mid(fit).trimmed();
      if (rest.isEmpty()) break;
    }
  }
  const QString next = shown.join(u'\n');
  // Setting the text only when it differs stops the loop of a geometry change, a resize and
  // another cut once the lines settle.
  if (next != text()) {
    setText(next);
    updateGeometry();
  }
}

}  // namespace admin_users
