#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QApplication>
#include <QTest>

#include "app/chat/bubbles/message_action_sheet.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/talvik_icons.h"
#include "app/theme/talvik_fonts.h"
#include "app/theme/talvik_theme.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// The checkout the build was configured from, as its cache records it.
QString namesSourceDir() {
  QFile cache(QStringLiteral(TALVIK_BUILD_DIR "/CMakeCache.txt"));
  if (!cache.open(QIODevice::ReadOnly)) return {};
  const QString key = u"CMAKE_HOME_DIRECTORY:INTERNAL="_s;
  for (const QByteArray &line : cache.readAll().split('\n'))
    if (line.startsWith(key.toLatin1())) return QString::fromUtf8(line.mid(key.size())).trimmed();
  return {};
}

struct NamesSource {
  QString path;
  QStringList lines;
};

QList<NamesSource> namesAppSources() {
  QList<NamesSource> out;
  const QString root = namesSourceDir() + u"/app"_s;
  QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (!f.open(QIODevice::ReadOnly)) continue;
    out << NamesSource{f.fileName().mid(root.size() - 3), QString::fromUtf8(f.readAll()).split(u'\n')};
  }
  return out;
}

const QRegularExpression &namesLiteral() {
  static const QRegularExpression re(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
  return re;
}

bool namesLooksLikeIcon(const QString &s) {
  static const QRegularExpression re(u"^[a-z][a-z0-9_]*$"_s);
  return re.match(s).hasMatch() && s != u"icon"_s;
}

// The elements of a one-line brace initializer, split at its top-level commas.
QStringList namesRowElements(const QString &row) {
  QStringList out;
  int depth = 0;
  bool quoted = false;
  QString current;
  for (int i = 0; i < row.size(); ++i) {
    const QChar c = row[i];
    if (quoted) {
      if (c == u'\\') current += row.mid(i++, 2);
      else {
        if (c == u'"') quoted = false;
        current += c;
      }
      continue;
    }
    if (c == u'"') quoted = true;
    if (c == u'{' || c == u'(') ++depth;
    if (c == u'}' || c == u')') --depth;
    if (c == u',' && depth == 0) {
      out << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

QStringList namesLiteralsIn(const QString &expression) {
  QStringList out;
  for (auto it = namesLiteral().globalMatch(expression); it.hasNext();)
    if (const QString name = it.next().captured(1); namesLooksLikeIcon(name)) out << name;
  return out;
}

// The `field` of the rows of the file's one-line brace tables of a struct that has that field.
void namesTableRows(const NamesSource &file, const QString &field, QMultiHash<QString, QString> &out) {
  static const QRegularExpression structStart(u"^\\s*struct\\s+(\\w+)\\s*\\{\\s*$"_s);
  static const QRegularExpression row(u"^\\s*(\\w*)\\{(.*)\\}[,;)}\\s]*$"_s);
  static const QRegularExpression fieldName(u"(\\w+)\\s*(?:\\{[^}]*\\}|=[^,]*)?\\s*$"_s);
  QStringList fields;  // of the last struct with that field
  for (int i = 0; i < file.lines.size(); ++i) {
    const QString &line = file.lines[i];
    if (structStart.match(line).hasMatch()) {
      QStringList found;
      for (int j = i + 1; j < file.lines.size() && !file.lines[j].contains(u"};"_s); ++j) {
        const QString decl = file.lines[j].section(u"//"_s, 0, 0).trimmed();
        if (!decl.endsWith(u';') || decl.contains(u'(') || decl.startsWith(u"static"_s)) continue;
        for (const QString &part : decl.chopped(1).split(u','))
          if (const auto m = fieldName.match(part); m.hasMatch()) found << m.captured(1);
      }
      if (found.contains(field)) fields = found;
    }
    const auto r = row.match(line);
    if (fields.isEmpty() || !r.hasMatch()) continue;
    const QStringList elements = namesRowElements(r.captured(2));
    if (elements.size() != fields.size()) continue;
    for (const QString &name : namesLiteralsIn(elements[fields.indexOf(field)]))
      out.insert(name, u"%1:%2"_s.arg(file.path).arg(i + 1));
  }
}

// The text with its comments blanked out (string literals kept), at the same offsets.
QString namesCode(const QString &text) {
  QString out = text;
  for (int i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c == u'"' || c == u'\'') {
      for (++i; i < out.size() && out[i] != c && out[i] != u'\n'; ++i)
        if (out[i] == u'\\') ++i;
    } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
      for (; i < out.size() && out[i] != u'\n'; ++i) out[i] = u' ';
    } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
      for (; i + 1 < out.size() && !(out[i] == u'*' && out[i + 1] == u'/'); ++i)
        if (out[i] != u'\n') out[i] = u' ';
      if (i + 1 < out.size()) out[i] = out[i + 1] = u' ';
    }
  }
  return out;
}

// The top-level arguments of the call whose bracket opens at `open`, as trimmed texts.
QStringList namesArguments(const QString &code, int open) {
  QStringList out;
  int depth = 0, from = open + 1;
  for (int i = open; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'"' || c == u'\'') {
      for (++i; i < code.size() && code[i] != c; ++i)
        if (code[i] == u'\\') ++i;
      continue;
    }
    if (c == u'(' || c == u'{' || c == u'[') ++depth;
    else if (c == u')' || c == u'}' || c == u']') {
      if (--depth == 0) {
        if (!code.mid(from, i - from).trimmed().isEmpty()) out << code.mid(from, i - from).trimmed();
        return out;
      }
    } else if (c == u',' && depth == 1) {
      out << code.mid(from, i - from).trimmed();
      from = i + 1;
    }
  }
  return out;
}


// Where the icon code takes a name: the functions of kit::Icons and TalvikIcons with the position of their
// name argument, and ThemedIcon's constructor. A ThemedIcon handed over as a braced list names the icon first.
struct NamesCall {
  QString text;  // the call's name as it is written before its bracket
  int argument;
};

const QList<NamesCall> &namesIconCalls() {
  static const QList<NamesCall> calls{
      {u"Icons::glyph"_s, 0}, {u"Icons::has"_s, 0},      {u"Icons::pixmap"_s, 0},     {u"Icons::icon"_s, 0},
      {u"Icons::show"_s, 1},  {u"Icons::showThemed"_s, 1}, {u"TalvikIcons::icon"_s, 0}, {u"TalvikIcons::materialName"_s, 0},
      {u"ThemedIcon"_s, 0},
  };
  return calls;
}

// What an argument names: its literals; a braced ThemedIcon's first element; else, for a plain name or a
// member, what the code gives that name.
struct NamesFlow {
  QStringList literals;
  QString identifier;  // a plain name whose value comes from elsewhere
  QString member;      // the field of `x.member` or `x->member`
};

NamesFlow namesFlowOf(QString argument) {
  if (argument.startsWith(u'{')) argument = namesArguments(argument, 0).value(0);
  NamesFlow flow;
  flow.literals = namesLiteralsIn(argument);
  if (!flow.literals.isEmpty() || argument.contains(u'"')) return flow;
  static const QRegularExpression plain(u"^(?:QString\\s*\\(\\s*)?(\\w+)\\s*\\)?$"_s);
  static const QRegularExpression member(u"(?:\\.|->)(\\w+)\\s*(?:\\(\\s*\\))?$"_s);
  if (const auto m = plain.match(argument); m.hasMatch()) flow.identifier = m.captured(1);
  else if (const auto m = member.match(argument); m.hasMatch()) flow.member = m.captured(1);
  return flow;
}

// Names the sources hand to the icon code, each with where it was found: the name arguments of the icon
// calls; for a name argument that is a parameter of the function around the call, that argument of every
// call of the function; for a local name, the values it is given before the call; for a member, the values
// the file gives that member and the rows of the file's tables of a struct with that field.
QMultiHash<QString, QString> namesUsedIn(const QList<NamesSource> &files) {
  QMultiHash<QString, QString> out;
  QList<QString> codes;
  for (const NamesSource &file : files) codes << namesCode(file.lines.join(u'\n'));
  const auto lineOf = [](const QString &code, int at) { return int(code.left(at).count(u'\n')) + 1; };
  QList<std::pair<QString, int>> carriers;  // functions whose parameter at that position is an icon name
  QStringList headers;
  for (const NamesCall &call : namesIconCalls()) headers << QRegularExpression::escape(call.text);
  const QRegularExpression callStart(u"(?<![\\w:])(?:kit::)?("_s + headers.join(u'|') + u")\\s*([({])"_s);
  for (qsizetype f = 0; f < files.size(); ++f) {
    const QString &code = codes[f];
    QStringList members;
    for (auto it = callStart.globalMatch(code); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      // TalvikIcons::icon is also matched as Icons::icon inside it; the look-behind keeps the longer one.
      int at = -1;
      for (const NamesCall &call : namesIconCalls())
        if (call.text == m.captured(1)) at = call.argument;
      const QStringList arguments = namesArguments(code, int(m.capturedStart(2)));
      if (at >= arguments.size()) continue;
      const QString where = u"%1:%2"_s.arg(files[f].path).arg(lineOf(code, int(m.capturedStart())));
      const NamesFlow flow = namesFlowOf(arguments[at]);
      for (const QString &name : flow.literals) out.insert(name, where);
      if (!flow.member.isEmpty()) members << flow.member;
      if (flow.identifier.isEmpty()) continue;
      const QString before = code.left(m.capturedStart());
      // A parameter of the function around the call: the last definition before it that takes that name.
      static const QRegularExpression definition(u"(\\w+)\\s*\\(([^()]*)\\)\\s*(?:const\\s*)?(?:override\\s*)?(?::[^{;]*)?\\{"_s);
      std::optional<std::pair<QString, int>> carrier;
      for (auto d = definition.globalMatch(before); d.hasNext();) {
        const QRegularExpressionMatch def = d.next();
        const QStringList parameters = def.captured(2).split(u',');
        for (int i = 0; i < parameters.size(); ++i)
          if (QRegularExpression(u"\\b"_s + flow.identifier + u"\\s*(=.*)?$"_s).match(parameters[i].trimmed()).hasMatch())
            carrier = std::pair{def.captured(1), i};
      }
      if (carrier && !QStringList{u"if"_s, u"for"_s, u"while"_s, u"switch"_s}.contains(carrier->first)) carriers << *carrier;
      // A local name: the values given to it in the statements before the call.
      const QRegularExpression given(u"\\b"_s + flow.identifier + u"\\s*(?:=|\\{|\\()([^;]*);"_s);
      for (auto g = given.globalMatch(before); g.hasNext();) {
        const QRegularExpressionMatch value = g.next();
        for (const QString &name : namesLiteralsIn(value.captured(1)))
          out.insert(name, u"%1:%2"_s.arg(files[f].path).arg(lineOf(code, int(value.capturedStart()))));
      }
    }
    members.removeDuplicates();
    for (const QString &field : members) {
      const QRegularExpression set(u"(?:\\.|->)"_s + field + u"\\s*=\\s*([^;,}]*)"_s);
      for (auto g = set.globalMatch(code); g.hasNext();) {
        const QRegularExpressionMatch value = g.next();
        for (const QString &name : namesLiteralsIn(value.captured(1)))
          out.insert(name, u"%1:%2"_s.arg(files[f].path).arg(lineOf(code, int(value.capturedStart()))));
      }
      namesTableRows(files[f], field, out);
    }
  }
  // The calls of the functions that hand a parameter on as an icon name.
  for (const auto &[function, index] : carriers) {
    const QRegularExpression call(u"(?<![\\w:])"_s + QRegularExpression::escape(function) + u"\\s*([({])"_s);
    for (qsizetype f = 0; f < files.size(); ++f)
      for (auto it = call.globalMatch(codes[f]); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (const QString &name : namesLiteralsIn(namesArguments(codes[f], int(m.capturedStart(1))).value(index)))
          out.insert(name, u"%1:%2"_s.arg(files[f].path).arg(lineOf(codes[f], int(m.capturedStart()))));
      }
  }
  return out;
}

QMultiHash<QString, QString> namesUsedInSources() { return namesUsedIn(namesAppSources()); }

}  // namespace

// Every icon the app names is one the icon font it ships can draw, and every character its texts hold is
// one a font it ships can draw: nothing shows as a box.
class IconNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    TalvikFonts::load();
    QVERIFY2(!namesSourceDir().isEmpty(), "the build's cache names no source folder");
  }

  // The family the icons draw from is the font the build ships, not another of that name.
  void iconsDrawFromTheShippedFont() {
    const QRawFont shipped(TalvikFonts::folder() + u"/MaterialIcons-Regular.ttf"_s, 48);
    QVERIFY(shipped.isValid());
    const QRawFont used = QRawFont::fromFont(kit::Icons::font(48));
    QCOMPARE(used.familyName(), shipped.familyName());
    QCOMPARE(used.fontTable("cmap"), shipped.fontTable("cmap"));
    QCOMPARE(used.fontTable("GSUB"), shipped.fontTable("GSUB"));
  }

  // The walk takes the names the icon calls are given, however they reach the call, and no other text.
  void walkTakesWhatIconCallsAreGiven() {
    const QString source = uR"src(
QToolButton *cardButton(const QString &name, const QString &icon) {
  auto *b = new QToolButton;
  b->setIcon(kit::Icons::icon(icon, Qt::white));
  return b;
}
struct Tile {
  QString title;
  QString icon;
};
void build(bool masked, bool read) {
  auto *copy = cardButton(u"copy_account"_s, u"content_copy"_s);
  badge->setObjectName(u"badge_icon"_s); kit::Icons::show(badge, u"bolt"_s, Qt::white, 22);
  label->setProperty("kitIcon", u"not_a_call"_s);  // an icon's name kept aside, not drawn
  kit::Icons::showThemed(button,
                         {masked ? u"visibility"_s : u"visibility_off"_s, &kit::ColorScheme::primary});
  const QString tick = read ? u"done_all"_s : u"done"_s;
  p.drawText(r, Qt::AlignCenter, kit::Icons::glyph(tick));
  const Tile tiles[] = {
      Tile{u"Pay"_s, u"payments"_s},
  };
  for (const Tile &t : tiles) kit::Icons::show(label, t.icon, Qt::white, 22);
  TalvikIcons::icon(u"home"_s, colour, true);
  // kit::Icons::icon(u"in_a_comment"_s, colour);
}
)src"_s;
    const QMultiHash<QString, QString> used = namesUsedIn({NamesSource{u"app/fixture.cpp"_s, source.split(u'\n')}});
    QStringList names = used.uniqueKeys();
    names.sort();
    QCOMPARE(names, QStringList({u"bolt"_s, u"content_copy"_s, u"done"_s, u"done_all"_s, u"home"_s, u"payments"_s,
                                 u"visibility"_s, u"visibility_off"_s}));
    QCOMPARE(used.value(u"content_copy"_s), u"app/fixture.cpp:12"_s);
  }

  void everyNamedIconExists() {
    QMultiHash<QString, QString> used = namesUsedInSources();
    QVERIFY2(used.size() > 150, qPrintable(QString::number(used.size())));  // the walk found the app's icons
    for (const QString &name : TalvikIcons::names())
      for (const bool filled : {false, true}) used.insert(TalvikIcons::materialName(name, filled), u"TalvikIcons"_s);
    for (const BillCategory &c : BillCategory::all()) used.insert(c.icon, u"BillCategory"_s);
    QStringList missing;
    for (const QString &name : used.uniqueKeys()) {
      const QString material = TalvikIcons::materialName(name, false);
      if (!kit::Icons::has(material) || !kit::Icons::has(TalvikIcons::materialName(name, true)))
        missing << u"%1 (%2)"_s.arg(name, QStringList(used.values(name)).join(u", "_s));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
  }

  void everyCharacterHasAShippedFont() {
    QList<QRawFont> fonts;
    const QDir folder(TalvikFonts::folder());
    for (const QString &name : folder.entryList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files))
      fonts << QRawFont(folder.filePath(name), 16);
    QMultiHash<char32_t, QString> used;
    for (const NamesSource &file : namesAppSources())
      for (int i = 0; i < file.lines.size(); ++i)
        for (auto it = namesLiteral().globalMatch(file.lines[i]); it.hasNext();)
          for (const char32_t c : it.next().captured(1).toUcs4())
            if (c > 0x7E) used.insert(c, u"%1:%2"_s.arg(file.path).arg(i + 1));
    for (const FlowReactionType &r : FlowReactionType::all())
      for (const char32_t c : r.emoji.toUcs4()) used.insert(c, u"FlowReactionType "_s + r.id);
    QStringList missing;
    for (const char32_t c : used.uniqueKeys()) {
      // Joiners, variation selectors and skin tones change a neighbour; they draw nothing themselves.
      if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || QChar::isSpace(c)) continue;
      if (QChar::category(c) == QChar::Other_Format) continue;
      bool drawn = false;
      for (const QRawFont &f : fonts) drawn = drawn || f.supportsCharacter(c);
      if (!drawn)
        missing << u"U+%1 %2 (%3)"_s.arg(uint(c), 4, 16, QLatin1Char('0')).arg(QString::fromUcs4(&c, 1), used.values(c).first());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
  }

  // The reaction grid has no blank cell: each of its cells sits apart from the others inside its grid and
  // draws its emoji (ink in the emoji's band, not just the cell's fill), as does each quick reaction.
  void everyReactionCellDrawsItsEmoji() {
    kit::applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()), TalvikTheme::dark());
    ReactionPicker picker({}, u"like"_s);
    picker.resize(360, 560);
    picker.show();
    QCoreApplication::processEvents();
    const auto inked = [](const QImage &band) {
      const QRgb fill = band.pixel(1, band.height() / 2);
      int ink = 0;
      for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) {
          const QRgb c = band.pixel(x, y);
          if (std::abs(qRed(c) - qRed(fill)) + std::abs(qGreen(c) - qGreen(fill)) + std::abs(qBlue(c) - qBlue(fill)) > 120) ++ink;
        }
      return ink;
    };
    QStringList blank;
    const QList<ReactionCell *> cells = picker.cells(false) + picker.cells(true);
    QCOMPARE(cells.size(), FlowReactionType::all().size());
    for (ReactionCell *cell : cells) {
      QVERIFY2(cell->isVisible() && cell->parentWidget()->rect().contains(cell->geometry()), qPrintable(cell->reaction().id));
      for (ReactionCell *other : cells)
        if (other != cell && other->parentWidget() == cell->parentWidget())
          QVERIFY2(!other->geometry().intersects(cell->geometry()), qPrintable(cell->reaction().id + u" under "_s + other->reaction().id));
      const QImage band = cell->grab(QRect(8, 4, cell->width() - 16, 30)).toImage().convertToFormat(QImage::Format_RGB32);
      if (inked(band) < 40) blank << cell->reaction().id + u" "_s + cell->reaction().emoji;
    }
    for (const QString &emoji : ReactionPill::quickReactions()) {
      ReactionPillButton button(emoji, false);
      button.resize(button.sizeHint());
      const QImage shot = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (inked(shot) < 40) blank << u"quick "_s + emoji;
    }
    kit::applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()), TalvikTheme::light());
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(u'\n')));
  }
};

TALVIK_TEST(IconNamesTest)
#include "tst_icon_names.moc"
