// The brand kit on the server: the saved letterhead design, and the letterheads, business cards, staff
// identity cards and letters drawn here from what the business keeps. Only the owner and managers make
// or change them; pictures sent with a request are checked and bounded before anything reads them.

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/files/files.h"
#include "cloud/local/programs.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace brand_kit_routes {

using wallet::refusal;

// Both file limits count decoded bytes, not base64 characters, which run about a third longer;
// inlineFile allows for that.
inline constexpr qint64 maxPhotoBytes = 2 * 1024 * 1024;
inline constexpr qint64 maxLetterheadFileBytes = 4 * 1024 * 1024;
inline constexpr qsizetype maxLetterText = 20000;
inline constexpr int maxSignatories = 6;
inline constexpr int pdfPictureMs = 20000;

const QString notPart = u"You are not part of this business."_s;
const QString notManager = u"Only the owner and managers can change the brand kit."_s;

// The business the body names (the caller's own when it names none), once the caller may manage it.
struct KitCaller {
  // When this holds a reply the handler returns it at once; businessId is then empty and must not
  // be used.
  std::optional<Response> refused;
  QString businessId;
};
// A business's id is the user id of its owner, so a caller who names none is taken to mean their
// own. The form of the id is checked before roleOf looks it up. A malformed id and a caller
// without a role get the same NOT_MEMBER reply; a member who may not manage gets NOT_MANAGER.
KitCaller managerOf(Store &store, const Request &r) {
  QString businessId = bodyText(r, "businessId").trimmed();
  if (businessId.isEmpty()) businessId = r.uid;
  if (!business::isWellFormedId(businessId)) return {refusal(403, notPart, u"NOT_MEMBER"_s), {}};
  const auto role = business::roleOf(store, businessId, r.uid);
  if (!role) return {refusal(403, notPart, u"NOT_MEMBER"_s), {}};
  if (!business::manages(role)) return {refusal(403, notManager, u"NOT_MANAGER"_s), {}};
  return {std::nullopt, businessId};
}

// A file sent inline: the type it claims among `types`, its bytes within `maxBytes`, the size it states
// equal to what arrived, and content that really is of that type.
struct InlineFile {
  std::optional<Response> refused;
  QString mimeType;
  QByteArray bytes;
};
// The checks run from cheap to costly: claimed type, encoded length and stated size, decoding,
// then the opening bytes. Too much data answers 413; every other fault answers 400 with the
// caller's wording.
InlineFile inlineFile(const kit::Value &wire, const QSet<QString> &types, qint64 maxBytes, const QString &tooLarge, const QString &wrongType) {
  const QString mime = wire[u"mimeType"_s].asString();
  if (!wire.isMap() || !types.contains(mime)) return {refusal(400, wrongType), {}, {}};
  const QByteArray encoded = wire[u"base64Data"_s].asString().toLatin1();
  // Base64 turns 3 bytes into 4 characters, so the length can be bounded before any decoding. For
  // the 2 MB photo limit, 2097152 * 4 / 3 + 4 gives 2796206, and a file of exactly that size
  // encodes to 2796204 characters, so it still fits; the 4 makes up for rounding and padding.
  if (encoded.size() > maxBytes * 4 / 3 + 4 || wire[u"size"_s].asInt() > maxBytes) return {refusal(413, tooLarge), {}, {}};
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // AbortOnBase64DecodingErrors makes one stray character fail the whole decode instead of being
  // skipped. An empty file is refused too, as is one whose stated size differs from what arrived,
  // which catches a cut-off upload.
  if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() != wire[u"size"_s].asInt()) return {refusal(400, wrongType), {}, {}};
  if (decoded.decoded.size() > maxBytes) return {refusal(413, tooLarge), {}, {}};
  const QByteArray &b = decoded.decoded;
  // The claim must agree with the opening signature: a PNG sent as image/jpeg is refused. Only the
  // start is looked at, so a damaged picture can pass here and still fail in PdfImage::decode,
  // which both callers check.
  const bool matches = (mime == u"application/pdf"_s && b.startsWith("%PDF-")) || (mime == u"image/png"_s && b.startsWith("\x89PNG\r\n\x1a\n")) ||
                       (mime == u"image/jpeg"_s && b.startsWith("\xFF\xD8"));
  if (!matches) return {refusal(400, wrongType), {}, {}};
  return {std::nullopt, mime, b};
}

QString personText(const kit::Value &person, const char *key) {
  return person[QString::fromLatin1(key)].asString().trimmed().left(100);
}

// Keeps a finished PDF in the business's folder and answers with where it is downloaded from.
Response made(Files *files, const QString &businessId, const QByteArray &pdf, const QString &title, const QString &kind, const QString &filename) {
  if (!files) return refusal(503, u"Documents cannot be kept on this cloud right now."_s);
  // The time and eight random characters keep documents with the same filename apart, even when
  // made in the same millisecond. The filename becomes part of the path, so callers run free text
  // through fileSafe first.
  const QString path = u"business_brand/%1/made/%2-%3-%4"_s.arg(businessId).arg(kit::Clock::nowMs()).arg(wallet::randomId().left(8), filename);
  files->put(path, pdf, FileMetadata{u"application/pdf"_s, {}, {}});
  return Response::ofJson(kit::Map{{"status", true}, {"title", title}, {"kind", kind}, {"url", files->downloadUrl(path)}, {"filename", filename}});
}

// Keeps ASCII letters, digits, spaces, underscores and hyphens. "Ada & Sons Ltd." loses its signs,
// simplified closes the double gap left behind, and the result is "Ada-Sons-Ltd". A name wholly in
// another script leaves nothing and becomes "document".
QString fileSafe(const QString &text) {
  QString t = text.trimmed();
  t.replace(QRegularExpression(u"[^A-Za-z0-9 _-]"_s), u""_s);
  t = t.simplified().replace(u' ', u'-');
  return t.isEmpty() ? u"document"_s : t.left(60);
}

Response setDefault(Store &store, const Request &r) {
  const KitCaller c = managerOf(store, r);
  if (c.refused) return *c.refused;
  const QString design = bodyText(r, "design").trimmed();
  if (!brand_kit::designKeys().contains(design)) return refusal(400, u"Choose Tide, Meridian or Monogram."_s);
  mergeDocument(store, u"aiBusinessProfiles/"_s + c.businessId, kit::Map{{"letterheadDesign", design}, {"letterheadDesignSetBy", r.uid}});
  return Response::ofJson(kit::Map{{"status", true}, {"design", design}});
}

// The design comes from the request and is not saved, so trying one leaves the choice stored by
// setDefault as it was.
Response render(Store &store, Files *files, const Request &r) {
  const KitCaller c = managerOf(store, r);
  if (c.refused) return *c.refused;
  const QString kind = bodyText(r, "kind").trimmed(), design = bodyText(r, "design").trimmed();
  if (kind != u"letterhead"_s && kind != u"business_card"_s && kind != u"id_card"_s)
    return refusal(400, u"Choose a letterhead, a business card or an ID card."_s);
  if (!brand_kit::designKeys().contains(design)) return refusal(400, u"Choose Tide, Meridian or Monogram."_s);
  const kit::Value person = r.json[u"person"_s];
  std::optional<brand_kit::PdfImage> photo;
  // The photo is optional and counts for ID cards alone; sent with another kind it is ignored, not
  // checked.
  if (kind == u"id_card"_s && r.json.asMap().contains(u"photo"_s)) {
    const InlineFile f = inlineFile(r.json[u"photo"_s], {u"image/png"_s, u"image/jpeg"_s}, maxPhotoBytes, u"This photo is too large (2 MB at most)."_s,
                                    u"Choose a PNG or JPEG photo."_s);
    if (f.refused) return *f.refused;
    photo = brand_kit::PdfImage::decode(f.bytes);
    if (!photo) return refusal(400, u"This photo could not be read. Use a PNG or JPEG."_s);
  }
  const brand_kit::Letterhead head = brand_kit::letterheadOf(store, files, c.businessId, design);
  const QString name = brand_kit::designName(design);
  brand_kit::CardPerson p{personText(person, "name"), personText(person, "title"), personText(person, "phone"),
                          personText(person, "email"), personText(person, "idNumber"), personText(person, "validUntil")};
  if (kind == u"letterhead"_s)
    return made(files, c.businessId, brand_kit::renderLetterheadPage(head), name + u" letterhead"_s, u"letterhead"_s,
                fileSafe(head.businessName) + u"-letterhead-"_s + design + u".pdf"_s);
  // A business card may go without a person's name, and its filename then falls back to the
  // business name. An ID card may not, hence the check after this branch.
  if (kind == u"business_card"_s)
    return made(files, c.businessId, brand_kit::renderBusinessCard(head, p, brand_kit::cardPayAddress(c.businessId)), u"Business card"_s, u"business card"_s,
                fileSafe(p.name.isEmpty() ? head.businessName : p.name) + u"-business-card.pdf"_s);
  if (p.name.isEmpty()) return refusal(400, u"Add the staff name."_s);
  return made(files, c.businessId, brand_kit::renderIdCard(head, p, photo), u"ID card - "_s + p.name, u"ID card"_s,
              fileSafe(p.name) + u"-id-card.pdf"_s);
}

// The request is taken by value because the coroutine can suspend while pdftoppm runs, and a
// reference might not outlive that. The store and files are plain pointers and must outlive the
// task.
kit::Task<Response> compose(Store *store, Files *files, Request r) {
  const KitCaller c = managerOf(*store, r);
  if (c.refused) co_return *c.refused;
  QString title = bodyText(r, "title").trimmed().left(200);
  if (title.isEmpty()) title = u"Letter"_s;
  QString text = bodyText(r, "markdown");
  // Trimming serves this test only; the letter keeps its text as sent.
  if (text.trimmed().isEmpty()) co_return refusal(400, u"Write or paste the letter first."_s);
  if (text.size() > maxLetterText) co_return refusal(413, u"This letter is too long."_s);
  brand_kit::LetterContent letter{title, text, bodyText(r, "date").trimmed().left(60), bodyText(r, "reference").trimmed().left(100), {}};
  for (const kit::Value &s : r.json[u"signatories"_s].asList()) {
    const QString name = s[u"name"_s].asString().trimmed().left(100);
    // Entries without a name are skipped and do not count towards the six; named ones past the
    // sixth are dropped without an error.
    if (!name.isEmpty() && letter.signatories.size() < maxSignatories)
      letter.signatories << brand_kit::Signatory{name, s[u"title"_s].asString().trimmed().left(100)};
  }
  const bool plain = r.json[u"plain"_s].optBool().value_or(false);
  std::optional<brand_kit::PdfImage> background;
  if (!plain && r.json.asMap().contains(u"letterhead"_s)) {
    const InlineFile f = inlineFile(r.json[u"letterhead"_s], {u"application/pdf"_s, u"image/png"_s, u"image/jpeg"_s}, maxLetterheadFileBytes,
                                    u"This letterhead file is too large (4 MB at most)."_s, u"Choose a PDF, PNG or JPEG."_s);
    if (f.refused) co_return *f.refused;
    QByteArray picture = f.bytes;
    if (f.mimeType == u"application/pdf"_s) {
      // The first page of the PDF, as a picture to set the letter on.
      QTemporaryDir dir;
      QFile source(dir.filePath(u"letterhead.pdf"_s));
      if (!dir.isValid() || !source.open(QIODevice::WriteOnly) || source.write(f.bytes) != f.bytes.size())
        co_return refusal(503, u"The letterhead could not be read just now."_s);
      // Closing flushes what QFile still buffers; without it pdftoppm, a separate process, could
      // read a cut-off file.
      source.close();
      // Draws page 1 alone, its longer side scaled to 1400 pixels, and takes the PNG from the
      // program's output. The temporary folder lives on across the wait and goes when this block
      // ends, by which time the picture is in memory.
      auto drawing = runProgram(u"pdftoppm"_s, {u"-png"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-scale-to"_s, u"1400"_s, u"-singlefile"_s,
                                                source.fileName(), u"-"_s},
                                pdfPictureMs, 32 * 1024 * 1024);
      const ProgramResult shown = co_await drawing;
      // A program that never started means this server cannot read PDFs at all, so the reply asks
      // for a picture; one that started and failed is put down to the PDF itself.
      if (!shown.started) co_return refusal(503, u"PDF letterheads cannot be read on this cloud. Upload a PNG or JPEG of it."_s);
      if (!shown.ok) co_return refusal(400, u"This PDF letterhead could not be read."_s);
      picture = shown.output;
    }
    background = brand_kit::PdfImage::decode(picture);
    if (!background) co_return refusal(400, u"This letterhead picture could not be read. Use a PNG or JPEG."_s);
  }
  std::optional<brand_kit::Letterhead> head;
  // The saved letterhead is loaded only when the letter is neither plain nor set on an uploaded
  // picture, so head and background are never both set. A plain letter has neither.
  if (!plain && !background) head = brand_kit::letterheadOf(*store, files, c.businessId);
  const QByteArray pdf = brand_kit::renderLetter(letter, head, background);
  co_return made(files, c.businessId, pdf, title, u"letter"_s, fileSafe(title) + u".pdf"_s);
}

}  // namespace brand_kit_routes

void registerBrandKitRoutes(Router &router, ApiContext &context) {
  using namespace brand_kit_routes;
  Store *store = context.store;
  Files *files = context.files;
  // SignedIn only settles that there is a user; each handler asks managerOf about the role.
  router.add("POST", u"/api/ai/brand/default"_s, Access::SignedIn, [store](const Request &r) { return setDefault(*store, r); });
  router.add("POST", u"/api/ai/brand/render"_s, Access::SignedIn, [store, files](const Request &r) { return render(*store, files, r); });
  router.add("POST", u"/api/ai/letter/compose"_s, Access::SignedIn,
             [store, files](Request r) -> kit::Task<Response> { return compose(store, files, std::move(r)); });
}

}  // namespace cloud::local
