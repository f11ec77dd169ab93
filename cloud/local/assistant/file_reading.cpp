/*
 * Turns one file into facts, key points and a token count, along the branch its extension selects.
 * PDFs and pictures are read by outside programs, the other kinds by code run through offThread,
 * and the coroutine waits for either without blocking its caller's thread. Text from any kind but
 * CSV ends in summarised, while a table's figures come from csvSummary. A file that cannot be read
 * gives a FileReading with only its problem set, so it costs no tokens, and readingAnswer later
 * sets good and failed readings side by side.
 */
#include "cloud/local/assistant/file_reading.h"

#include <QFile>
#include <QFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "cloud/local/assistant/assistant_model.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/programs.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr int programMs = 120000;
constexpr int keyPointCount = 5;

// None means the file could not be opened or is over the bound; an empty file gives an empty array
// instead. The size is checked first, so a file over the bound is not loaded.
std::optional<QByteArray> readBounded(const QString &file, qint64 bound) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() > bound) return std::nullopt;
  return f.readAll();
}

QString wordsLabel(int n) { return n == 1 ? u"1 word"_s : u"%1 words"_s.arg(n); }

// `fn` runs on Qt's global thread pool while the caller is suspended. It outlives the statement
// that made it, so the callers' lambdas capture by value, never by reference.
template <typename T, typename F>
kit::Task<T> offThread(F fn) {
  QFuture<T> future = QtConcurrent::run(std::move(fn));
  auto waiting = qCoro(future).waitForFinished();
  T value = co_await waiting;
  co_return value;
}

FileReading fromText(const QString &kind, const QString &text, const QString &prompt, const QString &more = {}) {
  FileReading out;
  const int words = wordCount(text);
  // With kind "PDF", more "2 pages" and 310 words this gives "PDF, 2 pages, 310 words."; an empty
  // `more` drops out along with its comma.
  out.facts = kind + u", "_s + (more.isEmpty() ? QString() : more + u", "_s) + wordsLabel(words) + u'.';
  out.points = keyPoints(text, prompt, keyPointCount);
  // Charged on the whole text, not on the points picked from it: 310 words between white space
  // cost 414 tokens, which is 310 times 4/3 rounded up.
  out.tokens = countTokens(text);
  return out;
}

// The summary of a file's text, worked out off the loop thread; `whenEmpty` when the text has no words.
kit::Task<FileReading> summarised(QString kind, QString body, QString prompt, QString whenEmpty, QString more = {}) {
  auto summing = offThread<FileReading>([kind, body, prompt, whenEmpty, more] {
    // The three values are facts, points and problem in the struct's order; tokens keeps its
    // default of 0. The refusals in readFile are built the same way.
    if (wordCount(body) == 0) return FileReading{{}, {}, whenEmpty};
    return fromText(kind, body, prompt, more);
  });
  const FileReading out = co_await summing;
  co_return out;
}

}  // namespace

kit::Task<FileReading> readFile(QString local, QString name, QString prompt) {
  const QString ext = extensionOf(name);
  FileReading out;
  if (ext == u"pdf"_s) {
    // The page count is an extra: if pdfinfo fails or prints no "Pages:" line, `pages` stays empty
    // and the facts leave it out. Whether the PDF is readable is decided by pdftotext below.
    auto paging = runProgram(u"pdfinfo"_s, {local}, 30000, mib);
    const ProgramResult info = co_await paging;
    QString pages;
    for (const QString &line : QString::fromUtf8(info.output).split(u'\n'))
      if (line.startsWith(u"Pages:"_s)) {
        // Skips the six characters of "Pages:" and the padding after them, so "Pages:   12" gives
        // 12.
        const int n = line.mid(6).trimmed().toInt();
        pages = n == 1 ? u"1 page"_s : u"%1 pages"_s.arg(n);
      }
    auto reading = runProgram(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, u"-q"_s, local, u"-"_s}, programMs, 8 * mib);
    const ProgramResult text = co_await reading;
    if (!text.started) co_return FileReading{{}, {}, u"PDF reading is not installed on this cloud."_s};
    // Asked before `ok`, so that an overlong text gets its own reason and not the one for a broken
    // PDF.
    if (text.tooLarge) co_return FileReading{{}, {}, u"its text is longer than Kesu reads at once."_s};
    if (!text.ok) co_return FileReading{{}, {}, u"it is not a PDF that can be read."_s};
    auto summing = summarised(u"PDF"_s, QString::fromUtf8(text.output), prompt,
                              u"this PDF has no text in it; it may be a scan. Send its pages as pictures and Kesu will read their text."_s,
                              pages);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"docx"_s) {
    // A .docx is a zip archive whose main text is in word/document.xml. An unreadable archive, a
    // missing entry and XML that yields no text value all come back as none and share one refusal.
    auto parsing = offThread<std::optional<QString>>([local]() -> std::optional<QString> {
      const auto zip = readBounded(local, 100 * mib);
      if (!zip) return std::nullopt;
      const auto xml = zipEntry(*zip, u"word/document.xml"_s, 32 * mib);
      if (!xml) return std::nullopt;
      return wordDocumentText(*xml);
    });
    const std::optional<QString> text = co_await parsing;
    if (!text) co_return FileReading{{}, {}, u"it is not a Word document that can be opened."_s};
    auto summing = summarised(u"Word document"_s, *text, prompt, u"this Word document has no text in it."_s);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"doc"_s)
    co_return FileReading{{}, {}, u"older Word documents (.doc) are not read here. Save it as .docx and send it again."_s};
  if (ext == u"heic"_s || ext == u"heif"_s)
    co_return FileReading{{}, {}, u"HEIC pictures are not read here. Send it as JPEG or PNG."_s};
  if (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"bmp"_s, u"tif"_s, u"tiff"_s, u"gif"_s}.contains(ext)) {
    // The environment setting holds Tesseract's OpenMP code to one thread for each picture.
    auto reading = runProgram(u"tesseract"_s, {local, u"stdout"_s, u"-l"_s, u"eng"_s}, programMs, 4 * mib, {},
                              {u"OMP_THREAD_LIMIT=1"_s});
    const ProgramResult text = co_await reading;
    if (!text.started) co_return FileReading{{}, {}, u"reading text in pictures is not installed on this cloud."_s};
    if (!text.ok) co_return FileReading{{}, {}, u"it is not a picture that can be read."_s};
    auto summing = summarised(u"Picture, its text read"_s, QString::fromUtf8(text.output), prompt,
                              u"Kesu found no text in this picture."_s);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"csv"_s) {
    auto counting = offThread<std::optional<CsvSummary>>([local]() -> std::optional<CsvSummary> {
      const auto bytes = readBounded(local, 64 * mib);
      if (!bytes) return std::nullopt;
      return csvSummary(*bytes);
    });
    const std::optional<CsvSummary> table = co_await counting;
    if (!table) co_return FileReading{{}, {}, u"this table is larger than Kesu reads at once."_s};
    // A file that yields no columns is refused here, so the facts below describe at least one.
    if (table->columns.isEmpty()) co_return FileReading{{}, {}, u"this table is empty."_s};
    out.facts = u"CSV table, %1 %2, %3 %4."_s.arg(table->rows)
                    .arg(table->rows == 1 ? u"row"_s : u"rows"_s)
                    .arg(table->columns.size())
                    .arg(table->columns.size() == 1 ? u"column"_s : u"columns"_s);
    out.points = csvKeyPoints(*table);
    // One token a cell, with one row added to the count: 10 rows of 3 columns cost 33. The product
    // is taken in 64 bits.
    out.tokens = qint64(table->rows + 1) * qint64(table->columns.size());
    co_return out;
  }
  // Plain text, and anything else that reads as UTF-8 text.
  auto loading = offThread<std::optional<QString>>([local]() -> std::optional<QString> {
    const auto bytes = readBounded(local, 16 * mib);
    if (!bytes) return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*bytes);
    // A zero byte is valid UTF-8, so binary data could pass the decoder; it is looked for
    // separately.
    if (utf8.hasError() || bytes->contains('\0')) return std::nullopt;
    return text;
  });
  const std::optional<QString> text = co_await loading;
  if (!text) co_return FileReading{{}, {}, u"Kesu does not read this kind of file."_s};
  auto summing = summarised(u"Text"_s, *text, prompt, u"this file has no text in it."_s);
  out = co_await summing;
  co_return out;
}

QString readingAnswer(const QStringList &names, const QList<FileReading> &readings) {
  QString md = names.size() == 1 ? u"Here is what I found in your file."_s
                                 : u"Here is what I found in your %1 files."_s.arg(names.size());
  md += u" I am Talvik's local reader: I pick out the sentences that carry most of each file and count the "
        u"columns of tables, preferring what shares words with your request. I do not reason about them the way "
        u"a language model would.\n"_s;
  for (qsizetype i = 0; i < names.size(); ++i) {
    // The lists are matched by position, so `readings` needs at least as many entries as `names`.
    const FileReading &r = readings[i];
    md += u"\n## "_s + names[i] + u"\n\n"_s;
    if (!r.problem.isEmpty()) {
      md += u"I could not read this file: "_s + r.problem + u'\n';
      continue;
    }
    md += r.facts + u"\n\n"_s;
    for (const QString &p : r.points) md += u"- "_s + p + u'\n';
  }
  return md;
}

QString extensionOf(const QString &name) {
  // "report.final.PDF" gives "pdf" and "notes." gives an empty string. A bare "README" gives
  // "readme", which readFile treats as plain text.
  const qsizetype dot = name.lastIndexOf(u'.');
  return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

}  // namespace cloud::local::assistant
