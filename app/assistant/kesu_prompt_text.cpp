/*
 * Turns prompts, picked files and past messages into the text and data that are sent, and decides
 * which picked files may be attached. The functions keep no state between calls, apart from
 * patterns that are compiled once, and they report refusals in their results rather than by
 * throwing.
 */
#include "app/assistant/kesu_prompt_text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kesu_prompt {

// The unit is chosen before rounding, so 1048575 bytes reads "1024 KB". One decimal is kept below
// 100 and none from there on. MB is the largest unit: 2 GiB reads "2048 MB".
QString formatBytes(qint64 n) {
  const auto scaled = [](double v, const QString &unit) {
    return QString::number(v, 'f', v < 100 ? 1 : 0) + unit;
  };
  if (n < 1024) return QString::number(n) + u" B"_s;
  if (n < 1024 * 1024) return scaled(double(n) / 1024, u" KB"_s);
  return scaled(double(n) / 1024 / 1024, u" MB"_s);
}

QString userMessageText(const QString &prompt, const QList<PickedDocument> &files) {
  if (files.isEmpty()) return prompt;
  QStringList lines;
  const auto line = [](const PickedDocument &f) { return f.name + u" ("_s + formatBytes(f.size) + u")"_s; };
  // From five files on, three are named and the rest counted, so the count is at least 2. Seven
  // files give three names and "+ 4 more files (7 files, ...)", where the size covers all seven.
  if (files.size() <= 4) {
    for (const PickedDocument &f : files) lines << line(f);
  } else {
    qint64 total = 0;
    for (const PickedDocument &f : files) total += f.size;
    for (int i = 0; i < 3; ++i) lines << line(files[i]);
    lines << u"+ %1 more files (%2 files, %3 in all)"_s.arg(files.size() - 3).arg(files.size()).arg(formatBytes(total));
  }
  const QString list = lines.join(u'\n');
  return prompt.isEmpty() ? list + u"\n\nAnalyze and advise."_s : prompt + u"\n\n"_s + list;
}

QString filesOnlyPrompt(int fileCount) {
  if (fileCount == 1)
    return u"Analyze this document and advise me on the important points, risks, obligations, next steps, and practical "
           "recommendations."_s;
  return u"Analyze these %1 files together. Tell me what matters most across them, where they agree or contradict each "
         "other, the risks and obligations, and what I should do next."_s.arg(fileCount);
}

QString mimeForAttachment(const QString &name) {
  const int dot = name.lastIndexOf(u'.');
  // A name without a dot is itself taken as the extension, so a file called "png" is sent as
  // image/png.
  const QString ext = dot < 0 ? name.toLower() : name.mid(dot + 1).toLower();
  if (ext == u"png"_s) return u"image/png"_s;
  if (ext == u"jpg"_s || ext == u"jpeg"_s) return u"image/jpeg"_s;
  if (ext == u"webp"_s) return u"image/webp"_s;
  if (ext == u"heic"_s) return u"image/heic"_s;
  if (ext == u"heif"_s) return u"image/heif"_s;
  if (ext == u"docx"_s) return u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s;
  if (ext == u"doc"_s) return u"application/msword"_s;
  return u"application/pdf"_s;
}

kit::List historyPayload(const QList<AiMessage> &messages) {
  kit::List out;
  for (const AiMessage &m : messages) {
    // The greeting is recognised by its exact text, so the message on screen has to come from the
    // same constant to be left out.
    if (m.failed || m.text == greeting || m.text.trimmed().isEmpty()) continue;
    out.push_back(kit::Map{{"role", m.fromUser ? u"user"_s : u"model"_s}, {"text", m.text}});
  }
  return out;
}

// Looks for a format, a verb of asking and a sign that the last answer is meant, and gives up at
// the first test that fails. "make it a Word document" passes with "Word", "make" and "it".
std::optional<AskedExport> exportAskedFor(const QString &prompt) {
  static const QRegularExpression asking(
      u"\\b(export|save|download|convert|turn|make|put|give|send|get|want|need|create)\\b"_s,
      QRegularExpression::CaseInsensitiveOption);
  // The closing word boundary keeps "document" from matching as "doc", so "make this document
  // shorter" names no format.
  static const QRegularExpression format(
      u"\\b(pdf|word|docx?|slides?|slide deck|powerpoint|pptx|presentation)\\b"_s, QRegularExpression::CaseInsensitiveOption);
  // What was said before: "this", "that", "it", "the answer", "above".
  static const QRegularExpression earlier(
      u"\\b(this|that|it|these|those|above|answer|reply|response|previous|last|same)\\b"_s,
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression fresh(u"\\b(invoice|quotation|quote|letter|memo|reminder|about|regarding)\\b"_s,
                                        QRegularExpression::CaseInsensitiveOption);
  const QString text = prompt.trimmed();
  // Questions and prompts over 160 characters are never taken as export requests, even when they
  // name a format.
  if (text.isEmpty() || text.size() > 160 || text.endsWith(u'?')) return std::nullopt;
  const auto kind = format.match(text);
  if (!kind.hasMatch() || !asking.match(text).hasMatch()) return std::nullopt;
  const int words = int(text.split(u' ', Qt::SkipEmptyParts).size());
  // With no word pointing back, only a very short prompt counts: "export as PDF" has three words
  // and passes, "create a PDF on solar power" has six and does not.
  if (!earlier.match(text).hasMatch() && words > 4) return std::nullopt;
  // "a letter about the rent as a Word file" asks for a new document, not the last answer.
  QString rest = text;
  rest.remove(QRegularExpression(u"\\b(as|in|into|to)\\s+(an?\\s+)?(pdf|word|docx?|slides?|slide deck|powerpoint|pptx|presentation)"_s,
                                 QRegularExpression::CaseInsensitiveOption));
  // These words outweigh a backward reference, so "export that invoice as PDF" also counts as a
  // request for something new.
  if (fresh.match(rest).hasMatch()) return std::nullopt;
  const QString f = kind.captured(1).toLower();
  if (f == u"pdf"_s) return AskedExport::pdf;
  // The prefix covers both "doc" and "docx"; whatever is left at this point is a slides word.
  if (f == u"word"_s || f.startsWith(u"doc"_s)) return AskedExport::word;
  return AskedExport::slides;
}

AttachOutcome attach(const QList<PickedDocument> &attached, const QList<PickedDocument> &picked) {
  AttachOutcome out;
  qint64 total = 0;
  for (const PickedDocument &f : attached) total += f.size;
  // Files count as the same when name and size agree; their contents are not compared.
  const auto alreadyIn = [](const QList<PickedDocument> &list, const PickedDocument &f) {
    for (const PickedDocument &o : list)
      if (o.name == f.name && o.size == f.size) return true;
    return false;
  };
  // The first limit a file breaks gives its reason. Refused files do not add to the total, so a
  // later, smaller one can still fit: with 400 MB attached, a 200 MB pick is refused and a 50 MB
  // pick after it is accepted. Duplicates are also looked for among the files accepted in this
  // same call.
  for (const PickedDocument &f : picked) {
    if (attached.size() + out.accepted.size() >= maxFiles)
      out.refused << f.name + u" (over 100 files)"_s;
    else if (f.size > maxBytes)
      out.refused << f.name + u" (over 500 MB)"_s;
    else if (total + f.size > maxBytes)
      out.refused << f.name + u" (would pass the 500 MB total)"_s;
    else if (alreadyIn(attached, f) || alreadyIn(out.accepted, f))
      out.refused << f.name + u" (already attached)"_s;
    else {
      out.accepted << f;
      total += f.size;
    }
  }
  return out;
}

}  // namespace kesu_prompt
