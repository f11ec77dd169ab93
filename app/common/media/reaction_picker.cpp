/*
 * Builds the reaction panel from one static table and reports taps through a callback. The picker
 * walks the table once, makes a cell for each row and puts it in one of two flow grids, depending
 * on whether `reactionMeaning` has a text for its id. Both grids sit in a scroll area, with the
 * selected reaction's meaning below them where it has one. Selection is fixed when the cells are
 * built, so a tap changes nothing here until the owner builds a new picker.
 */
#include "app/common/media/reaction_picker.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor reactionPickerFill(0xFF0B141A);
const QColor reactionSelectedFill(0xFF008EC2);
const QColor reactionAccent(0xFF00A6D6);
constexpr int reactionCellWidth = 62;
constexpr int reactionCellHeight = 58;
constexpr int reactionCellSpacing = 4;

// Cells in rows of as many as fit, with 4 pixels between them both ways.
class ReactionFlow : public QWidget {
 public:
  explicit ReactionFlow(QWidget *parent) : QWidget(parent) {}
  void add(QWidget *cell) {
    cell->setParent(this);
    items << cell;
  }
  // Lets the column layout ask for the height that fits its width, since the number of rows
  // depends on it.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The last cell of a row has no gap after it, so one gap is added to the width before
    // dividing. A width of 326 gives 330 / 66 = 5 cells, and 325 gives 4. At least one cell is
    // placed however narrow the grid is.
    const int perRow = std::max(1, (width + reactionCellSpacing) / (reactionCellWidth + reactionCellSpacing));
    // Rounds up, so a part-filled row counts: 8 cells at 5 a row make 2 rows, which are 2 * 58 + 4
    // = 120 pixels high. An empty grid takes no height.
    const int rows = (int(items.size()) + perRow - 1) / perRow;
    return rows <= 0 ? 0 : rows * reactionCellHeight + (rows - 1) * reactionCellSpacing;
  }
  QSize sizeHint() const override {
    const int w = 5 * reactionCellWidth + 4 * reactionCellSpacing;
    return {w, heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {reactionCellWidth, reactionCellHeight}; }

 protected:
  // Must use the same cells-per-row formula as `heightForWidth`, or the last rows would fall
  // outside the height the layout gave. With 5 a row, the cell at index 7 goes to column 2 of row
  // 1, at x 132 and y 62. Cells get their places only here, so they are added before the grid is
  // first laid out.
  void resizeEvent(QResizeEvent *) override {
    const int perRow = std::max(1, (width() + reactionCellSpacing) / (reactionCellWidth + reactionCellSpacing));
    for (int i = 0; i < items.size(); ++i)
      items[i]->setGeometry((i % perRow) * (reactionCellWidth + reactionCellSpacing),
                            (i / perRow) * (reactionCellHeight + reactionCellSpacing), reactionCellWidth,
                            reactionCellHeight);
  }

 private:
  QList<QWidget *> items;
};

QLabel *reactionGroupLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text.toUpper(), parent);
  label->setObjectName(u"reactionGroupLabel"_s);
  return label;
}

}  // namespace

// The order of the rows is the order of the cells within each group. The list is static and
// constant, so pointers to its rows stay valid while the program runs.
const QList<FlowReactionType> &FlowReactionType::all() {
  static const QList<FlowReactionType> table = {
      {u"like"_s, u"👍"_s, u"Like"_s},
      {u"love"_s, u"❤️"_s, u"Love"_s},
      {u"smile"_s, u"😊"_s, u"Smile"_s},
      {u"laugh"_s, u"😂"_s, u"Laugh"_s},
      {u"motivated"_s, u"💪"_s, u"Motivated"_s},
      {u"sad"_s, u"😢"_s, u"Sad"_s},
      {u"optimistic"_s, u"\u2600\uFE0F"_s, u"Optimistic"_s},
      {u"ase"_s, u"🙌"_s, u"Ase"_s},
      {u"sabi"_s, u"🔥"_s, u"Sabi"_s},
      {u"naija_vibes"_s, u"🇳🇬"_s, u"Naija Vibes"_s},
      {u"nagode"_s, u"🙏"_s, u"Nagode"_s},
      {u"miyetti"_s, u"🤝"_s, u"Miyetti"_s},
      {u"ameen"_s, u"🤲"_s, u"Ameen"_s},
      {u"ina_kwana"_s, u"🌅"_s, u"Ina kwana"_s},
      {u"ekaaro"_s, u"\U0001F324\uFE0F"_s, u"Ekaaro"_s},
      {u"sai_da_safe"_s, u"🌙"_s, u"Sai da safe"_s},
      {u"sai_anjuma"_s, u"👋"_s, u"Sai Anjuma"_s},
      {u"kedu"_s, u"💬"_s, u"Kedu"_s},
  };
  return table;
}

// The result points into the shared table, so the caller must not delete it.
const FlowReactionType *flowReactionTypeById(const QString &id) {
  for (const FlowReactionType &type : FlowReactionType::all())
    if (type.id == id) return &type;
  return nullptr;
}

QFont reactionEmojiFont(const QFont &base, int pixelSize) {
  QFont f = base;
  // The base family stays as the second choice for characters the emoji font lacks.
  f.setFamilies({u"Noto Color Emoji"_s, base.family()});
  f.setPixelSize(pixelSize);
  return f;
}

bool reactionEmojiDrawable(const QString &emoji, const QFont &font) {
  if (emoji.isEmpty()) return false;
  const QFontMetrics metrics(font);
  // Goes by whole code points, because most emoji take two UTF-16 units. The sun, U+2600 with
  // U+FE0F, is judged by U+2600 alone, while a flag needs both of its regional letters.
  for (const char32_t c : emoji.toUcs4()) {
    if (c == 0xFE0F || c == 0xFE0E || c == 0x200D) continue;
    if (!metrics.inFontUcs4(c)) return false;
  }
  return true;
}

// The keys also decide the grouping: the picker puts an id with a meaning under "In your
// language", so adding an entry moves that reaction there. An id without one, such as
// `naija_vibes`, gives an empty string and stays in the first group.
QString reactionMeaning(const QString &id) {
  static const QHash<QString, QString> meanings = {
      {u"ase"_s, u"So be it · Yoruba"_s},
      {u"sabi"_s, u"Knows their stuff · Pidgin"_s},
      {u"nagode"_s, u"Thank you · Hausa"_s},
      {u"miyetti"_s, u"Thank you · Fulfulde"_s},
      {u"ameen"_s, u"Prayer answered"_s},
      {u"ina_kwana"_s, u"Good morning · Hausa"_s},
      {u"ekaaro"_s, u"Good morning · Yoruba"_s},
      {u"sai_da_safe"_s, u"Good night · Hausa"_s},
      {u"sai_anjuma"_s, u"Talk to you later · Hausa"_s},
      {u"kedu"_s, u"How are you · Igbo"_s},
  };
  return meanings.value(id);
}

// ---- ReactionCell ----

ReactionCell::ReactionCell(FlowReactionType reaction, bool selected, QWidget *parent)
    : QAbstractButton(parent), type(std::move(reaction)), chosen(selected) {
  setCursor(Qt::PointingHandCursor);
  setCheckable(false);
  const QString meaning = reactionMeaning(type.id);
  // Screen readers get the meaning too, as in "Kedu, How are you · Igbo".
  setAccessibleName(meaning.isEmpty() ? type.label : type.label + u", "_s + meaning);
  setText(type.label);
  setFixedSize(reactionCellWidth, reactionCellHeight);
}

QSize ReactionCell::sizeHint() const { return {reactionCellWidth, reactionCellHeight}; }

void ReactionCell::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it from being cut
  // off at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (chosen) {
    p.setPen(QPen(reactionAccent, 1));
    p.setBrush(reactionSelectedFill);
  } else {
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(QColor(255, 255, 255, 15));
  }
  p.drawRoundedRect(box, 12, 12);
  const QFont emojiFont = reactionEmojiFont(font(), 23);
  // Without a glyph the cell shows its label alone.
  if (reactionEmojiDrawable(type.emoji, emojiFont)) {
    p.setFont(emojiFont);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 4, width(), 30), Qt::AlignCenter, type.emoji);
  }
  QFont labelFont = font();
  labelFont.setPixelSize(10);
  labelFont.setBold(chosen);
  p.setFont(labelFont);
  p.setPen(chosen ? QColor(Qt::white) : QColor(255, 255, 255, 170));
  // Leaves 3 pixels free on each side, so a label wider than 56 pixels ends in an ellipsis. Bold
  // is set before measuring because it changes the width.
  const QString label = QFontMetrics(labelFont).elidedText(type.label, Qt::ElideRight, width() - 6);
  p.drawText(QRect(3, 36, width() - 6, 16), Qt::AlignCenter, label);
}

// ---- ReactionPicker ----

ReactionPicker::ReactionPicker(std::function<void(const QString &id)> onSelected, std::optional<QString> selectedId,
                               QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"reactionPicker"_s);
  // The corners outside the rounded panel stay see-through; `paintEvent` fills only the panel
  // itself.
  setAttribute(Qt::WA_TranslucentBackground);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto *content = new QWidget;
  content->setAutoFillBackground(false);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);
  auto *first = new ReactionFlow(content);
  auto *second = new ReactionFlow(content);
  for (const FlowReactionType &type : FlowReactionType::all()) {
    const bool local = !reactionMeaning(type.id).isEmpty();
    auto *cell = new ReactionCell(type, selectedId && *selectedId == type.id);
    // The callback and id are copied into the connection, which outlives the constructor's
    // arguments.
    connect(cell, &QAbstractButton::clicked, this, [onSelected, id = type.id] {
      if (onSelected) onSelected(id);
    });
    (local ? second : first)->add(cell);
    (local ? language : reactions) << cell;
  }
  column->addWidget(reactionGroupLabel(u"Reactions"_s, content));
  column->addWidget(first);
  column->addSpacing(12);
  column->addWidget(reactionGroupLabel(u"In your language"_s, content));
  column->addWidget(second);
  // Stays empty when nothing is selected or the selected reaction has no meaning, and then no line
  // is added.
  if (selectedId) meaning = reactionMeaning(*selectedId);
  if (!meaning.isEmpty()) {
    column->addSpacing(8);
    auto *line = new QLabel(meaning, content);
    line->setObjectName(u"reactionMeaning"_s);
    column->addWidget(line);
  }
  // The scroll area takes ownership of the content here, after its layout has been filled.
  scroll->setWidget(content);
  outer->addWidget(scroll);
  setStyleSheet(
      u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      " #reactionGroupLabel { color: rgba(255,255,255,0.7); font-size: 11px; font-weight: 700; }"
      " #reactionMeaning { color: #00A6D6; font-size: 12px; font-weight: 600; }"_s);
  // At most half the screen tall; the content scrolls beyond.
  const QScreen *screen = QGuiApplication::primaryScreen();
  // An available height of 1080 gives a cap of 540; 400 serves when there is no screen.
  const int cap = screen ? screen->availableGeometry().height() / 2 : 400;
  setMaximumHeight(cap);
}

QList<ReactionCell *> ReactionPicker::cells(bool inYourLanguage) const { return inYourLanguage ? language : reactions; }

QString ReactionPicker::meaningLine() const { return meaning; }

void ReactionPicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.setBrush(reactionPickerFill);
  p.drawRoundedRect(box, 20, 20);
}
