/*
 * Turns markdown into the bytes of a branded A4 PDF. buildMarkdownPdf loads the fonts on the
 * calling thread, packs them with the text into a request and runs renderMarkdownPdf on a worker.
 * There the parsed document becomes a Flow of atoms: the add functions measure their text first,
 * then store a paint closure that holds the measured boxes by value. Flow::paginate assigns the
 * atoms to pages, and a last loop paints them between page header and footer. Measuring and
 * painting are separate passes, so a height set on an atom must match what its closure draws.
 * Renders on different threads share the table of registered fonts, which a mutex guards.
 */
#include "kit/documents/markdown_pdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "kit/documents/markdown_document.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace kit::documents {

namespace {

// A4 in points; the writer runs at 72 dots per inch so that one unit is one point.
constexpr qreal pageWidth = 595.28;
constexpr qreal pageHeight = 841.89;
constexpr qreal marginX = 36;
constexpr qreal marginY = 40;
// 523.28 points. Text is wrapped against this width and boxes are drawn across it, so it holds for
// measuring and painting alike.
constexpr qreal contentWidth = pageWidth - 2 * marginX;

// The greys are named by the first three digits of their hex value: grey212 is #212121, greyBDB is
// #BDBDBD.
const QColor grey212{0x21, 0x21, 0x21};
const QColor grey424{0x42, 0x42, 0x42};
const QColor grey616{0x61, 0x61, 0x61};
const QColor grey757{0x75, 0x75, 0x75};
const QColor grey9E9{0x9E, 0x9E, 0x9E};
const QColor greyBDB{0xBD, 0xBD, 0xBD};
const QColor greyE0E{0xE0, 0xE0, 0xE0};
const QColor totalFill{0xFF, 0xEC, 0xB3};

// ---- fonts -------------------------------------------------------------------------------------------

// Where the build puts the app's fonts: <data>/assets/fonts next to app.so, and the data folder seen from
// the host, the server and the tests.
QStringList assetFontFolders() {
  QStringList folders;
  Dl_info info{};
  // dladdr names the binary that contains this very function, so the folder follows the shared
  // library wherever it is loaded from, not the host program or the working directory.
  if (dladdr(reinterpret_cast<void *>(&assetFontFolders), &info) != 0 && info.dli_fname)
    folders << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u"/assets/fonts"_s;
  // applicationDirPath needs an application object; without one only the folder beside the library
  // is offered.
  if (QCoreApplication::instance()) {
    const QString dir = QCoreApplication::applicationDirPath();
    // The order of the list is the order of preference, as bundledOrPackaged takes the first
    // folder that has the file.
    folders << dir + u"/data/assets/fonts"_s << dir + u"/../data/assets/fonts"_s;
  }
  return folders;
}

// A missing, an unreadable and an empty file all give an empty array, which the caller takes as
// "try the next place".
QByteArray readFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The app's own copy of `fileName`, else the machine's packaged font at `packaged`. Fonts cannot be
// downloaded here, so the packaged fonts stand where a download would be.
QByteArray bundledOrPackaged(const QString &fileName, const QString &packaged, const QString &family) {
  for (const QString &folder : assetFontFolders()) {
    const QByteArray bytes = readFile(folder + u'/' + fileName);
    if (!bytes.isEmpty()) return bytes;
  }
  // An empty path means the font has no packaged fallback.
  if (!packaged.isEmpty()) {
    const QByteArray bytes = readFile(packaged);
    if (!bytes.isEmpty()) return bytes;
  }
  // The family serves only for this sentence; the search itself goes by file name and path.
  throw kit::UserError(u"The %1 font is not on this device and cannot be downloaded."_s.arg(family));
}

// Nothing is read here. The two loaders read their files when called, and throw then if the font
// is found nowhere.
PdfFontChoice choice(const QString &family, const QString &regularFile, const QString &boldFile,
                     const QString &packagedFolder) {
  // A function that makes loaders: the family and folder are fixed once, the file differs between
  // regular and bold. Everything is captured by value because the loaders outlive this call inside
  // the returned PdfFontChoice.
  const auto loader = [family, packagedFolder](const QString &file) {
    return [family, packagedFolder, file] {
      return bundledOrPackaged(file, packagedFolder.isEmpty() ? QString() : packagedFolder + u'/' + file, family);
    };
  };
  return {family, loader(regularFile), loader(boldFile)};
}

// A registered family for font bytes, registered once per distinct file.
QString familyOf(const QByteArray &bytes) {
  // Renders can run on several worker threads at once. The lock covers both the lookup and the
  // registration, so two threads with the same new font cannot both register it.
  static QMutex mutex;
  static QHash<QByteArray, QString> families;
  // The digest stands in for the font's bytes as the key, and is worked out before the lock is
  // taken so that hashing a large file holds up no other thread.
  const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
  QMutexLocker lock(&mutex);
  auto found = families.constFind(key);
  if (found != families.constEnd()) return *found;
  const int id = QFontDatabase::addApplicationFontFromData(bytes);
  const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
  // A failed registration is stored too, as an empty family, so the same bytes are not tried
  // again.
  families.insert(key, family);
  return family;
}

// The families the text is set in. An empty name makes the font fall back to Qt's default one,
// still at the asked size and weight.
struct Fonts {
  QString regularFamily;
  QString boldFamily;

  QFont make(qreal size, bool bold, qreal spacing = 0) const {
    const QString &family = bold ? boldFamily : regularFamily;
    QFont f = family.isEmpty() ? QFont() : QFont(family);
    f.setPointSizeF(size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    // The extra spacing belongs to the font, so it counts when a box is measured as well as when
    // it is drawn.
    if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setKerning(true);
    return f;
  }
};

// ---- text boxes --------------------------------------------------------------------------------------

// One piece of text laid out at a width; drawn as a whole or line by line.
class TextBox {
 public:
  // An empty box has height 0 and no lines, and draw does nothing, so optional texts can be summed
  // and drawn without a test. lineHeight and drawLine do need a layout; callers keep to indexes
  // below lineCount.
  TextBox() = default;
  // The text is broken into lines once, here. Later calls only read or draw the finished layout.
  TextBox(const QString &text, const QFont &font, const QColor &color, qreal width,
          Qt::Alignment align = Qt::AlignLeft, const QList<QTextLayout::FormatRange> &formats = {})
      : layout(std::make_shared<QTextLayout>(text, font)), pen(color) {
    QTextOption option(align);
    // Breaks between words where possible, but inside a word that is wider than the box, such as a
    // long link, so that it does not run out of its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Option and formats must be in place before beginLayout, because the lines are shaped from
    // them.
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      // The width decides how much text the line takes, so it has to be set before the height and
      // natural width are read.
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
      // Ends as the width of the widest line, which the masthead uses to size its right-hand text.
      natural = std::max(natural, line.naturalTextWidth());
    }
    layout->endLayout();
    total = y;
  }

  qreal height() const { return total; }
  qreal naturalWidth() const { return natural; }
  int lineCount() const { return layout ? layout->lineCount() : 0; }
  qreal lineHeight(int i) const { return layout->lineAt(i).height(); }

  void draw(QPainter &p, QPointF at) const {
    if (!layout) return;
    p.setPen(pen);
    layout->draw(&p, at);
  }
  // Line `i` with its top at `at`.
  void drawLine(QPainter &p, int i, QPointF at) const {
    p.setPen(pen);
    const QTextLine line = layout->lineAt(i);
    // A line draws at its own offset within the layout, so that offset is taken off first. For a
    // line at y 26 to appear at 40, the origin passed is 14, and 14 + 26 gives 40.
    line.draw(&p, at - QPointF(0, line.y()));
  }

 private:
  // QTextLayout cannot be copied, while a std::function needs closures that can. Sharing the
  // pointer makes boxes cheap to copy into paint closures, and a paragraph's line atoms all use
  // one layout.
  std::shared_ptr<QTextLayout> layout;
  QColor pen;
  qreal total = 0;
  qreal natural = 0;
};

// "**bold**" spans in bold, the markers dropped.
TextBox richText(const QString &text, const Fonts &fonts, qreal width, qreal size = 10.5,
                 const QColor &color = grey212) {
  // The lazy match ends a span at the nearest closing marker, so two bold words in one line stay
  // two spans. The dot does not match a line break, so a span that crosses one keeps its
  // asterisks.
  static const QRegularExpression bold(u"\\*\\*(.+?)\\*\\*"_s);
  QString plain;
  QList<QTextLayout::FormatRange> formats;
  qsizetype at = 0;
  for (auto it = bold.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    plain += text.mid(at, m.capturedStart() - at);
    QTextCharFormat f;
    f.setFont(fonts.make(size, true), QTextCharFormat::FontPropertiesAll);
    // Ranges count in the text without markers, so the start is the length of `plain` before the
    // bold words are added. In "Pay **now** please" the range starts at 4 with length 3, and
    // copying resumes at 11 in the source.
    formats.append({int(plain.size()), int(m.capturedLength(1)), f});
    plain += m.captured(1);
    at = m.capturedEnd();
  }
  plain += text.mid(at);
  return TextBox(plain, fonts.make(size, false), color, width, Qt::AlignLeft, formats);
}

// ---- the flow ----------------------------------------------------------------------------------------

// An unbreakable piece of the flowing document: its height, the space before and after it, and how to
// draw it with its top-left corner at a point.
struct Atom {
  // Added to the previous atom's `after`, and dropped at the top of a page.
  qreal before = 0;
  qreal height = 0;
  qreal after = 0;
  // Runs long after the function that built it has returned, so it must own whatever it uses.
  std::function<void(QPainter &, QPointF)> paint;
  int repeatHeader = -1;  // a table row: the index of its header atom, repeated on a new page
};

// One atom on one page, with the y of its top edge. A table's header atom can be placed on several
// pages, which is why this holds an index and not the atom.
struct Placed {
  int atom;
  qreal y;
};

class Flow {
 public:
  std::vector<Atom> atoms;

  // The returned index stays valid because atoms are only appended; table rows rely on it to name
  // their header.
  int add(Atom atom) {
    atoms.push_back(std::move(atom));
    return int(atoms.size()) - 1;
  }
  // Spreads `space` after the last atom added.
  void addSpaceAfter(qreal space) {
    if (!atoms.empty()) atoms.back().after += space;
  }

  // Fills pages from top to bottom without drawing. The first page starts at `firstTop`, later
  // ones at `laterTop`, which leaves room for the page header. An atom is moved whole to the next
  // page and not split.
  std::vector<std::vector<Placed>> paginate(qreal firstTop, qreal laterTop, qreal bottom) const {
    // Starts with one page, so even an empty flow gives a page to write.
    std::vector<std::vector<Placed>> pages(1);
    qreal y = firstTop;
    bool first = true;
    qreal pendingAfter = 0;
    for (int i = 0; i < int(atoms.size()); ++i) {
      const Atom &a = atoms[size_t(i)];
      // The two spaces add up; the larger does not swallow the smaller. A paragraph with 9 after
      // it and a heading with 12 before it stand 21 points apart.
      qreal space = first ? 0 : pendingAfter + a.before;
      // The first atom stays on page one whatever its height; otherwise that page could be left
      // blank.
      if (!first && y + space + a.height > bottom) {
        pages.emplace_back();
        y = laterTop;
        space = 0;
        // A row that opens a new page gets its table's header above it. The header's height moves
        // y down, so the row lands directly beneath.
        if (a.repeatHeader >= 0) {
          pages.back().push_back({a.repeatHeader, y});
          y += atoms[size_t(a.repeatHeader)].height;
        }
      }
      pages.back().push_back({i, y + space});
      y += space + a.height;
      pendingAfter = a.after;
      first = false;
    }
    return pages;
  }
};

QPainterPath roundedRect(const QRectF &r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// "0123456789" becomes "012 345 6789"; a number of any other length is returned as it is.
QString groupedAccount(const QString &number) {
  if (number.size() != 10) return number;
  return number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.mid(6);
}

// Empty or undecodable bytes both give a null image, which callers can test with isNull.
QImage imageOf(const QByteArray &bytes) { return bytes.isEmpty() ? QImage() : QImage::fromData(bytes); }

QRectF fitted(const QSizeF &image, const QRectF &box) {
  if (image.isEmpty()) return {};
  // Scales up as well as down, then centres. A 200 by 100 image in a 52 by 52 box becomes 52 by 26
  // and starts 13 points below the top.
  QSizeF s = image.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2,
                s.width(), s.height());
}

// Fonts, colours and name are settled once in renderMarkdownPdf, and the add functions only read
// them.
struct Context {
  Fonts fonts;
  QColor brand;
  QColor tint;
  QString brandName;
};

void addMasthead(Flow &flow, const Context &c, const BusinessDocumentBrand &brand, const QString &title) {
  const QImage logo = imageOf(brand.logo);
  // A logo takes a 52-point square and a 12-point gap; without one the name starts at the left
  // edge.
  const qreal columnX = logo.isNull() ? 0 : 52 + 12;
  // Laid out at full width only to learn how wide the text is. It is laid out again below at that
  // width, with one point to spare so that rounding does not wrap it.
  const TextBox powered(u"Powered by Talvik"_s, c.fonts.make(7.5, false), grey9E9, contentWidth);
  const qreal poweredWidth = powered.naturalWidth() + 1;
  // What the logo and the right-hand text leave over, less an 8-point gap. The floor of 40 keeps
  // the width positive.
  const qreal columnWidth = std::max<qreal>(40, contentWidth - columnX - poweredWidth - 8);
  const TextBox poweredLine(u"Powered by Talvik"_s, c.fonts.make(7.5, false), grey9E9, poweredWidth);
  const TextBox name(c.brandName.isEmpty() ? u"TALVIK"_s : c.brandName, c.fonts.make(20, true, 0.6), c.brand,
                     columnWidth);
  const QString line1 = brand.headerLine1.trimmed();
  const QString line2 = brand.headerLine2.trimmed();
  const TextBox first = line1.isEmpty() ? TextBox() : TextBox(line1, c.fonts.make(9, false), grey616, columnWidth);
  const TextBox second = line2.isEmpty() ? TextBox() : TextBox(line2, c.fonts.make(8.5, false), grey757, columnWidth);
  const qreal columnHeight = name.height() + first.height() + second.height();
  const qreal rowHeight = std::max({logo.isNull() ? 0.0 : 52.0, columnHeight, powered.height()});
  const TextBox titleBox = title.isEmpty()
                               ? TextBox()
                               : TextBox(title.toUpper(), c.fonts.make(13, true, 0.9), grey616, contentWidth);
  // Includes the 8-point gap above the title, so both vanish together when there is no title.
  const qreal titleHeight = title.isEmpty() ? 0 : 8 + titleBox.height();

  Atom atom;
  // Ends with the 7-point gap and the 2.5-point rule that the closure draws last; a change to
  // either belongs in both places.
  atom.height = rowHeight + titleHeight + 7 + 2.5;
  atom.after = 18;
  const QColor brandColor = c.brand;
  atom.paint = [=](QPainter &p, QPointF at) {
    if (!logo.isNull()) p.drawImage(fitted(logo.size(), QRectF(at, QSizeF(52, 52))), logo);
    qreal y = at.y();
    name.draw(p, QPointF(at.x() + columnX, y));
    y += name.height();
    first.draw(p, QPointF(at.x() + columnX, y));
    y += first.height();
    second.draw(p, QPointF(at.x() + columnX, y));
    poweredLine.draw(p, QPointF(at.x() + contentWidth - poweredWidth, at.y()));
    y = at.y() + rowHeight;
    if (titleBox.lineCount() > 0) {
      titleBox.draw(p, QPointF(at.x(), y + 8));
      y += titleHeight;
    }
    p.fillRect(QRectF(at.x(), y + 7, contentWidth, 2.5), brandColor);
  };
  flow.add(std::move(atom));
}

// The whole grid is one atom, so its rows stay together on one page.
void addInfoGrid(Flow &flow, const Context &c, const QList<QPair<QString, QString>> &info) {
  struct Row {
    TextBox key;
    TextBox value;
    qreal height;
  };
  std::vector<Row> rows;
  qreal total = 0;
  for (const auto &[key, value] : info) {
    Row row{TextBox(key, c.fonts.make(10, true), grey424, 150),
            TextBox(value, c.fonts.make(10, false), Qt::black, contentWidth - 20 - 150), 0};
    // 6.5 points of padding above and 6.5 below the taller of the two texts.
    row.height = std::max(row.key.height(), row.value.height()) + 13;
    total += row.height;
    rows.push_back(std::move(row));
  }
  Atom atom;
  atom.height = total;
  atom.after = 18;
  const QColor tint = c.tint;
  atom.paint = [=](QPainter &p, QPointF at) {
    const QPainterPath box = roundedRect(QRectF(at, QSizeF(contentWidth, total)), 3);
    p.save();
    // The row fills are square, so the clip trims them to the rounded corners.
    p.setClipPath(box);
    qreal y = at.y();
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row &row = rows[i];
      p.fillRect(QRectF(at.x(), y, contentWidth, row.height), i % 2 == 0 ? tint : QColor(Qt::white));
      row.key.draw(p, QPointF(at.x() + 10, y + 6.5));
      row.value.draw(p, QPointF(at.x() + 10 + 150, y + 6.5));
      y += row.height;
      if (i + 1 < rows.size()) {
        p.setPen(QPen(greyE0E, 0.5));
        p.drawLine(QPointF(at.x(), y), QPointF(at.x() + contentWidth, y));
      }
    }
    // Lifts the clip before the outline is drawn; with the clip in place, the outer half of that
    // stroke would be cut away.
    p.restore();
    p.setPen(QPen(greyBDB, 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
  };
  flow.add(std::move(atom));
}

void addText(Flow &flow, const TextBox &box, qreal before, qreal after, qreal x = 0) {
  // Line by line, so that a long paragraph runs on to the next page.
  const int lines = box.lineCount();
  // `before` goes on the first line and `after` on the last; a single line gets both. An empty box
  // adds no atom and therefore no space.
  for (int i = 0; i < lines; ++i) {
    Atom atom;
    atom.before = i == 0 ? before : 0;
    atom.height = box.lineHeight(i);
    atom.after = i == lines - 1 ? after : 0;
    atom.paint = [box, i, x](QPainter &p, QPointF at) { box.drawLine(p, i, at + QPointF(x, 0)); };
    flow.add(std::move(atom));
  }
}

// Unlike a paragraph, a list item is one atom, so an item of several lines moves to the next page
// as a whole.
void addList(Flow &flow, const Context &c, const DocumentBlock &block) {
  const bool numbered = block.kind == DocumentBlock::Kind::numberedList;
  // Room for the number, or for a 4-point dot and a 7-point gap.
  const qreal indent = numbered ? 18 : 4 + 7;
  for (qsizetype i = 0; i < block.items.size(); ++i) {
    const TextBox item = richText(block.items.at(i), c.fonts, contentWidth - indent);
    const TextBox number = numbered ? TextBox(QString::number(i + 1) + u'.', c.fonts.make(10.5, true), c.brand, 18)
                                    : TextBox();
    Atom atom;
    // The dot is drawn from 4 to 8 points below the top, so 8 is the least height that contains
    // it.
    atom.height = std::max<qreal>(item.height(), numbered ? number.height() : 8);
    // 3.5 points between items and 12.5 after the last.
    atom.after = 3.5 + (i == block.items.size() - 1 ? 9 : 0);
    const QColor brand = c.brand;
    atom.paint = [=](QPainter &p, QPointF at) {
      if (numbered) {
        number.draw(p, at);
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(brand);
        p.drawEllipse(QRectF(at.x(), at.y() + 4, 4, 4));
      }
      item.draw(p, at + QPointF(indent, 0));
    };
    flow.add(std::move(atom));
  }
}

void addTable(Flow &flow, const Context &c, const DocumentBlock &table) {
  const qsizetype n = table.header.size();
  int weightSum = 0;
  for (int w : table.weights) weightSum += w;
  QList<qreal> widths;
  // Weights share out the content width: 1, 2 and 1 give about 130.8, 261.6 and 130.8 points. The
  // lower bound of 1 avoids dividing by zero.
  for (int w : table.weights) widths << contentWidth * w / std::max(1, weightSum);

  const auto rowAtom = [&](const QStringList &cells, const QFont &font, const QColor &text, Qt::Alignment align,
                           const QColor &fill) {
    std::vector<TextBox> boxes;
    qreal height = 0;
    // The header sets the number of columns, and the table must bring a weight for each of them.
    // Cells beyond that number are not drawn.
    for (qsizetype i = 0; i < n; ++i) {
      // value() gives an empty text where a row is short, so its grid cells are still drawn. The
      // 14 is 7 points of padding on each side.
      boxes.emplace_back(cells.value(i), font, text, std::max<qreal>(1, widths.at(i) - 14), align);
      height = std::max(height, boxes.back().height());
    }
    height += 12;
    Atom atom;
    atom.height = height;
    const QList<qreal> ws = widths;
    atom.paint = [=](QPainter &p, QPointF at) {
      qreal x = at.x();
      for (qsizetype i = 0; i < n; ++i) {
        const QRectF cell(x, at.y(), ws.at(i), height);
        // An invalid colour means no fill, which is how plain rows are passed in.
        if (fill.isValid()) p.fillRect(cell, fill);
        boxes[size_t(i)].draw(p, QPointF(x + 7, at.y() + 6));
        p.setPen(QPen(greyBDB, 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
        x += ws.at(i);
      }
    };
    return atom;
  };

  Atom header = rowAtom(table.header, c.fonts.make(10, true), Qt::white, Qt::AlignHCenter, c.brand);
  const int headerIndex = flow.add(header);
  for (qsizetype r = 0; r < table.rows.size(); ++r) {
    const bool total = table.totalRow && r == table.rows.size() - 1;
    // Rows count from 0, so the second, fourth and so on are tinted. The total row's own fill
    // takes precedence over the striping.
    const QColor fill = total ? totalFill : (r % 2 == 1 ? c.tint : QColor());
    Atom row = total ? rowAtom(table.rows.at(r), c.fonts.make(10.5, true), grey212, Qt::AlignLeft, fill)
                     : rowAtom(table.rows.at(r), c.fonts.make(10, false), grey212, Qt::AlignLeft, fill);
    row.repeatHeader = headerIndex;
    flow.add(std::move(row));
  }
  // Lands on the last row, or on the header when the table has no rows.
  flow.addSpaceAfter(14);
}

void addSectionBanner(Flow &flow, const Context &c, const QString &text) {
  const TextBox box(text.toUpper(), c.fonts.make(11, true, 0.6), Qt::white, contentWidth - 20);
  Atom atom;
  atom.before = 14;
  // Six points of padding above and below the text, matching the offset at which the closure draws
  // it.
  atom.height = box.height() + 12;
  atom.after = 8;
  const QColor brand = c.brand;
  atom.paint = [=](QPainter &p, QPointF at) {
    p.fillPath(roundedRect(QRectF(at, QSizeF(contentWidth, box.height() + 12)), 3), brand);
    box.draw(p, at + QPointF(10, 6));
  };
  flow.add(std::move(atom));
}

// One atom, so the code and the account details stay on the same page.
void addPaymentBlock(Flow &flow, const Context &c, const PdfPaymentDetails &pay) {
  const QImage qr = imageOf(pay.walletQr);
  // 389.28 points: the content width less 14 of padding on both sides, the 92-point code and a
  // 14-point gap.
  const qreal columnWidth = contentWidth - 28 - 92 - 14;
  struct Piece {
    qreal space;
    TextBox box;
  };
  std::vector<Piece> pieces;
  // Collects the lines of the text column. `space` is the gap above a line, and the sizes are
  // summed once all lines are known.
  const auto add = [&](qreal space, const QString &text, const QFont &font, const QColor &color,
                       const QList<QTextLayout::FormatRange> &formats = {}) {
    pieces.push_back({space, TextBox(text, font, color, columnWidth, Qt::AlignLeft, formats)});
  };
  add(0, u"SCAN TO PAY WITH TALVIK WALLET"_s, c.fonts.make(10.5, true, 0.5), c.brand);
  add(3,
      u"Open the Talvik app, scan this code from Wallet > Scan to pay, and the payment goes straight into this "
      "business's Talvik Wallet - no bank transfer needed."_s,
      c.fonts.make(9, false), grey424);
  const QString accountName = pay.accountName.trimmed();
  // The backup account is nested in this test, so it prints only along with a main account number.
  if (!pay.accountNumber.trimmed().isEmpty()) {
    add(8, u"OR TRANSFER FROM ANY BANK"_s, c.fonts.make(9, true, 0.5), c.brand);
    add(2, groupedAccount(pay.accountNumber.trimmed()), c.fonts.make(15, true, 1.0), grey212);
    QStringList holder;
    // Joining a list prints the dash only when both the bank and the holder are given.
    if (!pay.bankName.trimmed().isEmpty()) holder << pay.bankName.trimmed();
    if (!accountName.isEmpty()) holder << accountName;
    if (!holder.isEmpty()) add(0, holder.join(u"  -  "_s), c.fonts.make(9, false), grey424);
    if (!pay.backupAccountNumber.trimmed().isEmpty()) {
      add(4, u"OR"_s, c.fonts.make(8, false), grey616);
      add(0, groupedAccount(pay.backupAccountNumber.trimmed()), c.fonts.make(15, true, 1.0), grey212);
      QString bank = pay.backupBankName.trimmed().isEmpty() ? u"Flutterwave MFB"_s : pay.backupBankName.trimmed();
      if (!accountName.isEmpty()) bank += u"  -  "_s + accountName;
      add(0, bank, c.fonts.make(9, false), grey424);
    }
  }
  const QString link = pay.cardPaymentLink.trimmed();
  if (!link.isEmpty()) {
    add(8, u"OR PAY BY CARD ONLINE"_s, c.fonts.make(9, true, 0.5), c.brand);
    QString shown = link;
    const qsizetype scheme = shown.indexOf(u"https://"_s);
    // Only the printed text loses its 8-character scheme; the anchor below still carries the full
    // link.
    if (scheme >= 0) shown.remove(scheme, 8);
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorHref(link);
    anchor.setFontUnderline(true);
    anchor.setForeground(c.brand);
    add(2, shown, c.fonts.make(10, false), c.brand, {{0, int(shown.size()), anchor}});
  }
  qreal columnHeight = 0;
  for (const Piece &piece : pieces) columnHeight += piece.space + piece.box.height();
  // At least as tall as the code. The shorter side is centred: with 132 points of text, the code
  // starts 14 + 20 = 34 points below the top of the box.
  const qreal row = std::max<qreal>(92, columnHeight);

  Atom atom;
  atom.before = 16;
  atom.height = row + 28;
  const QColor brand = c.brand;
  const QColor tint = c.tint;
  atom.paint = [=](QPainter &p, QPointF at) {
    const QRectF box(at, QSizeF(contentWidth, row + 28));
    p.setPen(QPen(brand, 1));
    p.setBrush(tint);
    // Drawn half a point inward so that the 1-point stroke stays within the atom's bounds.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QRectF qrBox(at.x() + 14, at.y() + 14 + (row - 92) / 2, 92, 92);
    // White under the code, with 6 points left free around it, sets it off from the tinted box.
    p.fillRect(qrBox, Qt::white);
    p.drawImage(fitted(qr.size(), qrBox.adjusted(6, 6, -6, -6)), qr);
    qreal y = at.y() + 14 + (row - columnHeight) / 2;
    for (const Piece &piece : pieces) {
      y += piece.space;
      piece.box.draw(p, QPointF(at.x() + 14 + 92 + 14, y));
      y += piece.box.height();
    }
  };
  flow.add(std::move(atom));
}

}  // namespace

PdfFontChoice pdfFontChoice(const QString &key) {
  static const QString packaged = u"/usr/share/fonts/truetype"_s;
  // Fetched by scripts/setup from the registry's Google font packages, where the build did not copy them.
  static const QString fetched = u"/usr/local/share/talvik/fonts"_s;
  // PDFs embed TrueType outlines, so Inter prints from its TrueType form, not the packaged OpenType one.
  if (key == u"inter"_s) return choice(u"Inter"_s, u"Inter_400Regular.ttf"_s, u"Inter_700Bold.ttf"_s, fetched);
  if (key == u"roboto"_s)
    return choice(u"Roboto"_s, u"Roboto-Regular.ttf"_s, u"Roboto-Bold.ttf"_s, packaged + u"/roboto/unhinted/RobotoTTF"_s);
  if (key == u"openSans"_s)
    return choice(u"Open Sans"_s, u"OpenSans-Regular.ttf"_s, u"OpenSans-Bold.ttf"_s, packaged + u"/open-sans"_s);
  if (key == u"montserrat"_s)
    return choice(u"Montserrat"_s, u"Montserrat_400Regular.ttf"_s, u"Montserrat_700Bold.ttf"_s, fetched);
  if (key == u"lora"_s) return choice(u"Lora"_s, u"Lora_400Regular.ttf"_s, u"Lora_700Bold.ttf"_s, fetched);
  if (key == u"merriweather"_s)
    return choice(u"Merriweather"_s, u"Merriweather_400Regular.ttf"_s, u"Merriweather_700Bold.ttf"_s, fetched);
  if (key == u"playfairDisplay"_s)
    return choice(u"Playfair Display"_s, u"PlayfairDisplay_400Regular.ttf"_s, u"PlayfairDisplay_700Bold.ttf"_s, fetched);
  if (key == u"verdana"_s)
    return choice(u"Noto Sans"_s, u"NotoSans-Regular.ttf"_s, u"NotoSans-Bold.ttf"_s, packaged + u"/noto"_s);
  return choice(u"Quicksand"_s, u"Quicksand-Regular.ttf"_s, u"Quicksand-Bold.ttf"_s, packaged + u"/quicksand"_s);
}

QByteArray ttfBytesOf(const QByteArray &fontFile) {
  // The length of 4 is needed because the signature holds zero bytes: read as a plain C string it
  // would be empty, and every file starts with an empty prefix. OpenType files with CFF outlines
  // start with "OTTO" and so give nothing.
  if (fontFile.startsWith(QByteArray("\x00\x01\x00\x00", 4)) || fontFile.startsWith("true")) return fontFile;
  return {};
}

QColor resolveBrandColor(const QString &hex) {
  // Exactly six digits, so short forms such as "#abc" fall back to the default colour.
  static const QRegularExpression six(u"^#?([0-9a-fA-F]{6})$"_s);
  const QRegularExpressionMatch m = six.match(hex.trimmed());
  if (!m.hasMatch()) return QColor(0x00, 0x6D, 0x9C);
  return QColor::fromRgb(m.captured(1).toUInt(nullptr, 16));
}

QColor tintOf(const QColor &color) {
  // For #006D9C the channels 0, 109 and 156 become 224, 237 and 243.
  const auto toward = [](int channel) { return int(std::lround(channel + (255 - channel) * 0.88)); };
  return QColor(toward(color.red()), toward(color.green()), toward(color.blue()));
}

QString pdfFontFamily(const QByteArray &ttf) { return familyOf(ttf); }

PdfTheme talvikPdfTheme() {
  const PdfFontChoice quicksand = pdfFontChoice(QString());
  // A missing font throws from its loader, while a file that is found but is not TrueType leaves
  // its field empty.
  return {ttfBytesOf(quicksand.regular()), ttfBytesOf(quicksand.bold())};
}

QByteArray renderMarkdownPdf(const PdfRenderRequest &request) {
  // The cast gives null both without an application object and with a plain QCoreApplication. It
  // has to come before the first font call.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    throw kit::UserError(u"Documents can only be laid out by a program with a graphical application object."_s);
  Context c;
  c.brand = resolveBrandColor(request.brand.brandColor);
  c.tint = tintOf(c.brand);
  // Both styles or neither: with one missing, the families stay empty and the whole document uses
  // the default font, not a mix of two.
  if (!request.regularFont.isEmpty() && !request.boldFont.isEmpty()) {
    c.fonts.regularFamily = familyOf(request.regularFont);
    c.fonts.boldFamily = familyOf(request.boldFont);
  }
  const ParsedDocument doc = parseDocument(sanitizeForExport(sanitizeForPdf(request.markdown)));
  c.brandName = request.brand.businessName.trimmed();
  // Used for the page header and the PDF's title. The masthead gets the document's own title alone
  // and leaves the line out when there is none.
  const QString label = doc.title.isEmpty() ? request.documentType : doc.title;

  Flow flow;
  // Goes in first, so it opens page one, which therefore needs no page header.
  addMasthead(flow, c, request.brand, doc.title);
  if (!doc.info.isEmpty()) addInfoGrid(flow, c, doc.info);
  for (const DocumentBlock &block : doc.blocks) {
    switch (block.kind) {
      case DocumentBlock::Kind::heading: {
        const bool one = block.level == 1;
        const TextBox box(block.text, c.fonts.make(one ? 16 : block.level == 2 ? 13.5 : 12, true),
                          one ? c.brand : grey212, contentWidth);
        addText(flow, box, one ? 2 : 12, 7);
        break;
      }
      case DocumentBlock::Kind::sectionBanner: addSectionBanner(flow, c, block.text); break;
      case DocumentBlock::Kind::paragraph: addText(flow, richText(block.text, c.fonts, contentWidth), 0, 9); break;
      case DocumentBlock::Kind::bulletList:
      case DocumentBlock::Kind::numberedList: addList(flow, c, block); break;
      case DocumentBlock::Kind::table: addTable(flow, c, block); break;
    }
  }
  // The code's bytes decide on the whole block: account numbers or a card link alone print
  // nothing.
  if (!request.payment.walletQr.isEmpty()) addPaymentBlock(flow, c, request.payment);

  // Page header (every page but the first) and footer (every page).
  const TextBox headerName(c.brandName.isEmpty() ? u"TALVIK"_s : c.brandName, c.fonts.make(10, true, 0.8), c.brand,
                           contentWidth / 2);
  const TextBox headerLabel(label, c.fonts.make(9, false), grey9E9, contentWidth / 2, Qt::AlignRight);
  const qreal headerText = std::max(headerName.height(), headerLabel.height());
  // The text, an 8-point gap, the 0.6-point line and 14 points of space before the content.
  const qreal headerHeight = headerText + 8 + 0.6 + 14;
  const QFont footerFont = c.fonts.make(7.5, false);
  const qreal footerText = QFontMetricsF(footerFont).height();
  const qreal footerHeight = 8 + 0.5 + 6 + footerText;
  // Done before any painting, because the footer prints the total number of pages.
  const auto pages =
      flow.paginate(marginY, marginY + headerHeight, pageHeight - marginY - footerHeight);

  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  {
    // Writer and painter live in this inner block, so both are gone before the bytes are returned.
    // The painter is declared second and is thus destroyed before the writer it paints on.
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The layout brings its own margins, so the origin must be the corner of the sheet.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(label);
    writer.setCreator(u"Talvik"_s);
    QPainter p;
    if (!p.begin(&writer)) throw kit::UserError(u"The document could not be written."_s);
    p.setRenderHint(QPainter::Antialiasing);
    const TextBox footerName(c.brandName.isEmpty() ? u"Prepared with Kesu on Talvik"_s : c.brandName, footerFont,
                             grey9E9, contentWidth / 2);
    for (size_t page = 0; page < pages.size(); ++page) {
      // The painter starts on the first page by itself, so a new page is asked for only from the
      // second on.
      if (page > 0) writer.newPage();
      if (page > 0) {
        headerName.draw(p, QPointF(marginX, marginY));
        headerLabel.draw(p, QPointF(marginX + contentWidth / 2, marginY));
        p.setPen(QPen(greyE0E, 0.6));
        const qreal lineY = marginY + headerText + 8;
        p.drawLine(QPointF(marginX, lineY), QPointF(marginX + contentWidth, lineY));
      }
      for (const Placed &placed : pages[page]) flow.atoms[size_t(placed.atom)].paint(p, QPointF(marginX, placed.y));
      // Leaves 6 points between line and text, the same figures that went into footerHeight;
      // content ends at least 8 points above the line.
      const qreal lineY = pageHeight - marginY - footerText - 6;
      p.setPen(QPen(greyE0E, 0.5));
      p.drawLine(QPointF(marginX, lineY), QPointF(marginX + contentWidth, lineY));
      const TextBox right(u"Page %1 of %2"_s.arg(page + 1).arg(pages.size()), footerFont, grey9E9, contentWidth / 2,
                          Qt::AlignRight);
      footerName.draw(p, QPointF(marginX, lineY + 6));
      right.draw(p, QPointF(marginX + contentWidth / 2, lineY + 6));
    }
    p.end();
  }
  return bytes;
}

// The arguments are taken by value so that they live in the coroutine's frame and outlast the
// caller's own while it is suspended.
kit::Task<QByteArray> buildMarkdownPdf(BusinessDocumentBrand brand, QString markdown, QString documentType,
                                       PdfPaymentDetails payment) {
  const PdfFontChoice fonts = pdfFontChoice(brand.documentFontKey);
  PdfRenderRequest request;
  // The loaders run here, so a missing font fails the task before any worker starts.
  request.regularFont = ttfBytesOf(fonts.regular());
  request.boldFont = ttfBytesOf(fonts.bold());
  // Anything else would print in the writer's default font without a word.
  if (request.regularFont.isEmpty() || request.boldFont.isEmpty())
    throw kit::UserError(u"The %1 font cannot be printed into a PDF on this device."_s.arg(fonts.family));
  request.documentType = documentType;
  request.markdown = markdown;
  request.payment = payment;
  request.brand = brand;
  struct Result {
    QByteArray bytes;
    QString error;
  };
  // The worker gets its own copy of the request. Errors come back as text in Result, because
  // QtConcurrent would replace an exception not derived from QException with a general one and
  // lose its sentence.
  QFuture<Result> rendering = QtConcurrent::run([request]() -> Result {
    try {
      return {renderMarkdownPdf(request), {}};
    } catch (const kit::UserError &e) {
      return {{}, e.sentence()};
    } catch (const std::exception &e) {
      return {{}, QString::fromUtf8(e.what())};
    }
  });
  // Suspends the coroutine and leaves the calling thread free while the worker lays the document
  // out.
  co_await qCoro(rendering).waitForFinished();
  const Result result = rendering.result();
  // An empty error text stands for success; otherwise the sentence is thrown again as a UserError
  // for the caller.
  if (!result.error.isEmpty()) throw kit::UserError(result.error);
  co_return result.bytes;
}

}  // namespace kit::documents
