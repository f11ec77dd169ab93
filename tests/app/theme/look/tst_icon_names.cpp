#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

#include "app/common/media/reaction_picker.h"
#include "app/common/talvik_icons.h"
#include "app/theme/talvik_fonts.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "kit/ui/icons.h"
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

// Names the sources hand to the icon code: literals on lines about icons or glyphs, and the field `icon`
// of the rows of a table of a struct that has one. Each with where it was found.
QMultiHash<QString, QString> namesUsedInSources() {
  QMultiHash<QString, QString> out;
  static const QRegularExpression iconLine(u"icon|glyph"_s, QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression structStart(u"^\\s*struct\\s+(\\w+)\\s*\\{\\s*$"_s);
  static const QRegularExpression row(u"^\\s*(\\w*)\\{(.*)\\}[,;)}\\s]*$"_s);
  static const QRegularExpression fieldName(u"(\\w+)\\s*(?:\\{[^}]*\\}|=[^,]*)?\\s*$"_s);
  for (const NamesSource &file : namesAppSources()) {
    QStringList fields;  // of the last struct with an `icon` field
    for (int i = 0; i < file.lines.size(); ++i) {
      const QString &line = file.lines[i];
      const QString where = u"%1:%2"_s.arg(file.path).arg(i + 1);
      if (structStart.match(line).hasMatch()) {
        QStringList found;
        for (int j = i + 1; j < file.lines.size() && !file.lines[j].contains(u"};"_s); ++j) {
          const QString decl = file.lines[j].section(u"//"_s, 0, 0).trimmed();
          if (!decl.endsWith(u';') || decl.contains(u'(') || decl.startsWith(u"static"_s)) continue;
          const QStringList parts = decl.chopped(1).split(u',');
          for (int k = 0; k < parts.size(); ++k) {
            const auto m = fieldName.match(parts[k]);
            if (m.hasMatch()) found << m.captured(1);
          }
        }
        if (found.contains(u"icon"_s)) fields = found;
      }
      // Comments and property keys name no icon.
      const QString code = line.trimmed().startsWith(u"//"_s) ? QString() : line.section(u" // "_s, 0, 0);
      if (iconLine.match(code).hasMatch())
        for (auto it = namesLiteral().globalMatch(code); it.hasNext();) {
          const QRegularExpressionMatch m = it.next();
          const QString before = code.left(m.capturedStart()).right(12);
          if (namesLooksLikeIcon(m.captured(1)) && !before.contains(u"roperty("_s)) out.insert(m.captured(1), where);
        }
      const auto r = row.match(line);
      if (!fields.isEmpty() && r.hasMatch()) {
        const QStringList elements = namesRowElements(r.captured(2));
        const qsizetype at = fields.indexOf(u"icon"_s);
        if (elements.size() != fields.size()) continue;
        const auto m = namesLiteral().match(elements[at]);
        if (m.hasMatch() && namesLooksLikeIcon(m.captured(1))) out.insert(m.captured(1), where);
      }
    }
  }
  return out;
}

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
};

TALVIK_TEST(IconNamesTest)
#include "tst_icon_names.moc"
