// AiService's exports: the answer's markdown sent to the backend, the built file fetched from its
// download address or read from the inline base64.
#include <QRegularExpression>

#include <chrono>

#include "app/assistant/ai_service.h"
#include "app/assistant/ai_service_reply.h"
#include "app/common/errors/error_handler.h"
#include "app/common/network_retry.h"
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ai_service_detail;

namespace ai_service_exports {

// What sets one kind of export apart from another; exportFile runs the same steps for all three
// and takes the differences from here. `countKey` is the reply field holding the page, section or
// slide count, and `context` labels the recorded error. `what` is spliced into the middle of
// sentences, so it carries its own article, as in "the PDF".
struct ExportFamily {
  QString path;
  QString countKey;
  QString namePrefix;
  QString extension;
  QString noFile;
  QString refused;
  QString tookTooLong;
  QString what;
  QString context;
};

// The static lives until the program ends, which exportFile relies on: it is a coroutine that
// keeps only a reference to the family across its suspensions, and a temporary would be gone by
// the time it resumes.
const ExportFamily &pdfFamily() {
  static const ExportFamily f{u"/ai/export/pdf"_s, u"pageCount"_s, u"kesu-document-"_s, u".pdf"_s,
                              u"Kesu did not return a PDF."_s, u"Kesu could not build the PDF right now."_s,
                              u"Building the PDF took too long. Please try again."_s, u"the PDF"_s,
                              u"AiService.exportPdf"_s};
  return f;
}
const ExportFamily &wordFamily() {
  // The nine strings are matched to the fields by position and share one type, so two of them
  // swapped would still compile.
  static const ExportFamily f{u"/ai/export/word"_s, u"sectionCount"_s, u"kesu-document-"_s, u".docx"_s,
                              u"Kesu did not return a document."_s, u"Kesu could not build the Word document right now."_s,
                              u"Building the Word document took too long. Please try again."_s, u"the Word document"_s,
                              u"AiService.exportWordDocument"_s};
  return f;
}
const ExportFamily &slidesFamily() {
  static const ExportFamily f{u"/ai/export/slides"_s, u"slideCount"_s, u"kesu-slides-"_s, u".pptx"_s,
                              u"Kesu did not return a slide deck."_s, u"Kesu could not build the slide deck right now."_s,
                              u"Building the slide deck took too long. Please try again."_s, u"the slide deck"_s,
                              u"AiService.exportSlideDeck"_s};
  return f;
}

// The common result of the three exports before each public method copies it into its own type.
struct ExportedFile {
  QByteArray bytes;
  QString filename;
  qint64 count = 0;
};

// "data" as an object: missing or null is the empty object, anything else a reply of the wrong shape.
kit::Map exportData(const kit::Map &body) {
  const kit::Value &data = body.value(u"data"_s);
  // An empty object goes on to fileBytes, which finds neither an address nor inline bytes and
  // fails with the family's `noFile` sentence.
  if (data.isNull()) return {};
  if (!data.isMap()) throw KesuTypeError(u"\"data\" is not a subtype of Map"_s);
  return data.toMap();
}

QString lowerTextOf(const std::exception_ptr &error) { return ErrorHandler::errorText(error).toLower(); }

// The failure as the person reads it, "what" naming the file being built.
std::exception_ptr exportFailure(const std::exception_ptr &error, const QString &what) {
  // Rethrowing is the way to learn the type behind an exception_ptr. The function returns the
  // replacement instead of throwing it, and its checks run from the most specific to the general
  // sentence at the end.
  try {
    std::rethrow_exception(error);
  } catch (const KesuInsufficientBalanceException &) {
    // Handed back untouched so that the caller can still catch the balance refusal by its type.
    return error;
  } catch (const cloud::ApiError &e) {
    // An ApiError with another code leaves this handler without a result and is judged by its text
    // below.
    if (e.code() == u"network"_s)
      return std::make_exception_ptr(
          kit::UserError(u"Talvik could not be reached to build "_s + what + u". Check your connection and try again."_s));
  } catch (...) {
  }
  const QString lower = lowerTextOf(error);
  static const QStringList unreachable{u"socketexception"_s,         u"failed host lookup"_s, u"connection closed"_s,
                                       u"connection reset"_s,        u"network is unreachable"_s,
                                       u"xmlhttprequest"_s};
  // Catches connection failures that are recognisable only by their wording; the text was
  // lowercased, so the marks must be lowercase too.
  for (const QString &mark : unreachable)
    if (lower.contains(mark))
      return std::make_exception_ptr(
          kit::UserError(u"Talvik could not be reached to build "_s + what + u". Check your connection and try again."_s));
  // A second rethrow sorts what is left. The two format types are named before std::exception
  // because handlers are tried in order, and the broader one would take them first if they derive
  // from it.
  bool formatError = false;
  bool isException = false;
  try {
    std::rethrow_exception(error);
  } catch (const kit::FormatError &) {
    formatError = true;
  } catch (const KesuTypeError &) {
    formatError = true;
  } catch (const std::exception &) {
    isException = true;
  } catch (...) {
  }
  if (formatError || lower.contains(u"is not a subtype"_s))
    return std::make_exception_ptr(kit::UserError(u"Talvik answered in a way this version did not expect while building "_s +
                                                  what + u". Try again in a moment."_s));
  // Lets a message already fit for the user through, such as the family's `refused` sentence.
  // "Exception: Daily limit reached" loses its prefix and is shown as "Daily limit reached", while
  // "Internal error 5" contains "error" and falls through to the general sentence.
  if (isException && !lower.contains(u"exception: exception"_s)) {
    static const QRegularExpression leading(u"^Exception:\\s*"_s);
    const QString cleaned = ErrorHandler::errorText(error).remove(leading).trimmed();
    const QString cleanedLower = cleaned.toLower();
    if (!cleaned.isEmpty() && !cleanedLower.contains(u"exception"_s) && !cleanedLower.contains(u"error"_s))
      return std::make_exception_ptr(kit::UserError(cleaned));
  }
  return std::make_exception_ptr(kit::UserError(u"Talvik could not build "_s + what + u" just now. Try again in a moment."_s));
}

// One try of the build call with its own token request and its own 150 s limit. Path and body are
// by value so that the coroutine frame owns them.
kit::Task<cloud::ApiReply> exportAttempt(QString path, kit::Map body) {
  const AiService service;
  auto headers = service.authJsonHeaders();
  co_await headers;
  auto posting = client().call("POST", path, body, within(150s));
  co_return co_await posting;
}

kit::Task<ExportedFile> exportFile(const ExportFamily &family, QString markdown) {
  const kit::Map body{{"markdown", markdown}};
  // Keeps the error beyond its handler, so the original is recorded first and only then
  // translated: the record holds the cause, the person reads the sentence.
  std::exception_ptr failure;
  try {
    const QString path = family.path;
    auto attempts = withNetworkRetry([path, body] { return exportAttempt(path, body); });
    const cloud::ApiReply reply = co_await attempts;
    const kit::Map answer = replyObject(reply);
    if (!succeeded(reply, answer)) refuse(answer, family.refused);
    const kit::Map data = exportData(answer);
    // The download runs outside withNetworkRetry, so a failed download does not make the backend
    // build the file again.
    auto fetching = AiService::fileBytes(data, family.noFile);
    ExportedFile file;
    file.bytes = co_await fetching;
    // Without a name in the reply, the current time in milliseconds makes one, for example
    // kesu-document-1700000000000.pdf.
    file.filename = kesu_read::text(data.value(u"filename"_s),
                                    family.namePrefix + QString::number(kit::Clock::nowMs()) + family.extension);
    file.count = kesu_read::integerFromText(data.value(family.countKey));
    // A timeout that arrives here is not from the download, since fileBytes catches that one
    // itself. This handler must stay ahead of the catch-all, which would give the timeout a
    // sentence from exportFailure instead.
    co_return file;
  } catch (const kit::TimeoutError &) {
    ErrorHandler::recordError(std::current_exception(), {}, family.context);
    throw kit::UserError(family.tookTooLong);
  } catch (...) {
    failure = std::current_exception();
  }
  ErrorHandler::recordError(failure, {}, family.context);
  std::rethrow_exception(exportFailure(failure, family.what));
}

}  // namespace ai_service_exports

namespace exports_detail = ai_service_exports;

// Errors from exportFile are already recorded and worded, so the three public exports add no
// handling of their own. They differ in the family they pass and in the result type, whose last
// field takes the count.
kit::Task<KesuPdfResult> AiService::exportPdf(QString markdown) const {
  auto building = exports_detail::exportFile(exports_detail::pdfFamily(), markdown);
  const exports_detail::ExportedFile file = co_await building;
  co_return KesuPdfResult{file.bytes, file.filename, file.count};
}

kit::Task<KesuWordDocumentResult> AiService::exportWordDocument(QString markdown) const {
  auto building = exports_detail::exportFile(exports_detail::wordFamily(), markdown);
  const exports_detail::ExportedFile file = co_await building;
  co_return KesuWordDocumentResult{file.bytes, file.filename, file.count};
}

kit::Task<KesuSlideDeckResult> AiService::exportSlideDeck(QString markdown) const {
  auto building = exports_detail::exportFile(exports_detail::slidesFamily(), markdown);
  const exports_detail::ExportedFile file = co_await building;
  co_return KesuSlideDeckResult{file.bytes, file.filename, file.count};
}
