/*
 * Turns an answer's markdown into the bytes of a finished file by two routes. Word documents and
 * slide decks go through runPandoc, which has pandoc parse the markdown to its JSON tree, cleans
 * that tree and has pandoc write the target format from it; PDFs are built in this process by the
 * kit's renderer. Both routes pass markdownRefusal before any work starts. A refusal sentence goes
 * with a result that is not ok, and the count is worked out only after success, by a different
 * rule for each format.
 */
#include "cloud/local/assistant/export.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "cloud/local/programs.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "kit/documents/markdown_pdf.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr int pandocMs = 120000;
constexpr qint64 maxOutputBytes = 64LL * 1024 * 1024;

// The document without what would make pandoc read or fetch something: pictures (a path on this
// machine, an address anywhere) become their descriptions, raw format blocks go.
QJsonValue withoutResources(const QJsonValue &node) {
  if (node.isArray()) {
    QJsonArray out;
    for (const QJsonValue &v : node.toArray()) out.append(withoutResources(v));
    return out;
  }
  if (!node.isObject()) return node;
  QJsonObject o = node.toObject();
  const QString t = o.value(u"t"_s).toString();
  if (t == u"Image"_s) {
    const QJsonArray c = o.value(u"c"_s).toArray();
    // An Image holds [attributes, description, target]. Only the description is kept, itself
    // cleaned, inside a Span whose attributes are an empty id, no classes and no key-value pairs:
    // ![Shop front](a.png) leaves the words "Shop front".
    return QJsonObject{{u"t"_s, u"Span"_s},
                       {u"c"_s, QJsonArray{QJsonArray{u""_s, QJsonArray{}, QJsonArray{}}, withoutResources(c.at(1))}}};
  }
  // A block has to be replaced by a block and an inline by an inline, or pandoc could not read the
  // tree back.
  if (t == u"RawBlock"_s) return QJsonObject{{u"t"_s, u"Plain"_s}, {u"c"_s, QJsonArray{}}};
  if (t == u"RawInline"_s) return QJsonObject{{u"t"_s, u"Str"_s}, {u"c"_s, u""_s}};
  // Any other node keeps its type and is cleaned inside, so a picture within a link, a list item
  // or a table cell is reached too.
  for (auto it = o.begin(); it != o.end(); ++it) it.value() = withoutResources(it.value());
  return o;
}

// Why an answer's markdown cannot be exported at all; empty when it can.
QString markdownRefusal(const QString &markdown) {
  if (markdown.trimmed().isEmpty()) return u"There is nothing to export yet."_s;
  // The bound is on UTF-8 bytes, not characters: a "₦" takes three.
  if (markdown.toUtf8().size() > Export::maxMarkdownBytes) return u"This answer is too long to export at once."_s;
  return {};
}

// `target` is both pandoc's writer name and the result's file extension, so it must be valid as
// both, as "docx" and "pptx" are.
kit::Task<ExportedFile> runPandoc(QString markdown, QString target) {
  ExportedFile out;
  out.refusal = markdownRefusal(markdown);
  if (!out.refusal.isEmpty()) co_return out;
  // The folder is deleted with its contents when this coroutine ends, so the result must be in
  // out.bytes before then.
  QTemporaryDir dir(QDir::tempPath() + u"/talvik-export-XXXXXX"_s);
  const QString in = dir.filePath(u"answer.md"_s);
  const QString result = dir.filePath(u"answer."_s + target);
  QFile f(in);
  if (!dir.isValid() || !f.open(QIODevice::WriteOnly)) {
    out.refusal = u"Talvik could not prepare this export."_s;
    co_return out;
  }
  f.write(markdown.toUtf8());
  // Closing flushes the text to disk; pandoc opens the file by its path next.
  f.close();
  // Reading markdown fetches nothing; the tree is cleaned before a writer sees it.
  auto parsing = runProgram(u"pandoc"_s, {u"-f"_s, u"markdown"_s, u"-t"_s, u"json"_s, in}, pandocMs, 32 * 1024 * 1024,
                            dir.path());
  const ProgramResult parsed = co_await parsing;
  if (!parsed.started) {
    out.refusal = u"Exports cannot be made on this cloud."_s;
    co_return out;
  }
  const QJsonDocument tree = QJsonDocument::fromJson(parsed.output);
  const QString ast = dir.filePath(u"answer.json"_s);
  QFile a(ast);
  // The tree's file is opened only after a good parse that gave a JSON object.
  if (!parsed.ok || !tree.isObject() || !a.open(QIODevice::WriteOnly)) {
    out.refusal = u"Kesu could not build this file from that answer."_s;
    co_return out;
  }
  QJsonObject cleaned = tree.object();
  // Only the blocks and the metadata are replaced; the tree's other keys stay, among them the API
  // version that pandoc checks when it reads JSON.
  cleaned[u"blocks"_s] = withoutResources(cleaned.value(u"blocks"_s));
  cleaned[u"meta"_s] = QJsonObject{};  // a front matter's pictures and settings go too
  a.write(QJsonDocument(cleaned).toJson(QJsonDocument::Compact));
  a.close();
  auto making = runProgram(u"pandoc"_s, {u"-f"_s, u"json"_s, u"-t"_s, target, u"--resource-path"_s, dir.path(), u"-o"_s, result, ast},
                           pandocMs, 1024 * 1024, dir.path());
  const ProgramResult made = co_await making;
  QFile r(result);
  // The size is checked before anything is read, so an oversized result never enters memory.
  if (!made.ok || !r.open(QIODevice::ReadOnly) || r.size() > maxOutputBytes) {
    out.refusal = u"Kesu could not build this file from that answer."_s;
    co_return out;
  }
  out.bytes = r.readAll();
  out.ok = !out.bytes.isEmpty();
  if (!out.ok) out.refusal = u"Kesu could not build this file from that answer."_s;
  co_return out;
}

}  // namespace

int Export::sectionCount(const QString &markdown) {
  static const QRegularExpression heading(u"^ {0,3}#{1,6}\\s+\\S"_s);
  static const QRegularExpression fence(u"^ {0,3}(```|~~~)"_s);
  int n = 0;
  bool code = false;
  for (const QString &line : markdown.split(u'\n')) {
    // A fence line flips the state and is not itself a heading, so "# total" between two ``` lines
    // is not counted. Outside code, "## Fees" counts but "#fees" does not, as it has no space
    // after the mark.
    if (fence.match(line).hasMatch()) {
      code = !code;
      continue;
    }
    if (!code && heading.match(line).hasMatch()) ++n;
  }
  return n;
}

kit::Task<ExportedFile> Export::word(QString markdown) {
  auto making = runPandoc(markdown, u"docx"_s);
  ExportedFile out = co_await making;
  // An answer without headings is still one section.
  if (out.ok) out.count = std::max(1, sectionCount(markdown));
  co_return out;
}

kit::Task<ExportedFile> Export::pdf(QString markdown) {
  auto making = pdf(std::move(markdown), kit::documents::BusinessDocumentBrand{});
  co_return co_await making;
}

kit::Task<ExportedFile> Export::pdf(QString markdown, kit::documents::BusinessDocumentBrand brand) {
  ExportedFile out;
  out.refusal = markdownRefusal(markdown);
  if (!out.refusal.isEmpty()) co_return out;
  // The cast gives null both for a plain QCoreApplication and when there is no application object.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    out.refusal = u"PDF exports cannot be made on this cloud."_s;
    co_return out;
  }
  try {
    auto building = kit::documents::buildMarkdownPdf(brand, markdown, u"Document"_s);
    out.bytes = co_await building;
  } catch (const kit::UserError &e) {
    out.refusal = e.sentence();
  } catch (const std::exception &) {
    out.refusal = u"Kesu could not build the PDF from that answer."_s;
  }
  // Success needs the PDF signature as well as no exception; the next line gives a sentence to a
  // failure that brought none.
  out.ok = out.refusal.isEmpty() && out.bytes.startsWith("%PDF");
  if (!out.ok && out.refusal.isEmpty()) out.refusal = u"Kesu could not build the PDF from that answer."_s;
  // The lookahead keeps the page tree's "/Type /Pages" nodes out, so only single pages count.
  static const QRegularExpression page(u"/Type\\s*/Page(?![a-zA-Z])"_s);
  if (out.ok) {
    // Latin-1 maps each byte to one character, so the binary parts of the PDF cannot upset the
    // search.
    const QString text = QString::fromLatin1(out.bytes);
    auto it = page.globalMatch(text);
    while (it.hasNext()) {
      it.next();
      ++out.count;
    }
  }
  co_return out;
}

kit::Task<ExportedFile> Export::slides(QString markdown) {
  auto making = runPandoc(markdown, u"pptx"_s);
  ExportedFile out = co_await making;
  if (out.ok) {
    // Anchored at both ends: "ppt/slides/slide3.xml" counts, while
    // "ppt/slides/_rels/slide3.xml.rels" does not.
    static const QRegularExpression slide(u"^ppt/slides/slide\\d+\\.xml$"_s);
    for (const QString &name : zipNames(out.bytes))
      if (slide.match(name).hasMatch()) ++out.count;
  }
  co_return out;
}

}  // namespace cloud::local::assistant
