#pragma once
// A business's printed identity as the server draws it: the letterhead (three designs of our own) from
// the details the business keeps, and the documents set on it or made in its style: letters, a
// business card and a staff identity card. Other documents (invoices) take the same letterhead.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "cloud/local/api/common/business_document_pdf.h"
#include "kit/documents/markdown_pdf.h"

namespace cloud::local {

class Files;
class Store;

namespace brand_kit {

using business_documents::PdfColor;
using business_documents::PdfImage;
using business_documents::PdfPage;

// "tide", "meridian", "monogram", in that order.
const QStringList &designKeys();
// "Tide", "Meridian", "Monogram"; empty for anything else.
QString designName(const QString &key);
inline constexpr PdfColor defaultBrandColour{0x00, 0x6D, 0x9C};

// Where the brand kit kept a business's logo before the business details took it over; logos kept
// there still print.
QString logoPath(const QString &businessId);
inline constexpr qint64 maxLogoBytes = 1024 * 1024;
// The largest logo the business details take.
inline constexpr qint64 maxDetailsLogoBytes = 5'242'880;

// The bytes behind a download address of this cloud's own file store, when the object lies directly in
// `folder` (any folder when empty); none for any other address, a wrong token or more than `maxBytes`:
// nothing is fetched from outside.
std::optional<QByteArray> storedFileAt(const Files &files, const QString &address, const QString &folder, qint64 maxBytes);
// The business's logo: the one its details keep in the business's own folder, else the one the brand
// kit kept.
std::optional<QByteArray> logoBytes(Store &store, const Files &files, const QString &businessId);

struct Letterhead {
  QString design = QStringLiteral("tide");
  QString businessName;
  QString address;
  QString contactLine;  // phone, e-mail and web site, as far as the business gave them
  QString rcNumber;
  PdfColor colour = defaultBrandColour;
  std::optional<PdfImage> logo;
  bool verified = false;
};

// The business's letterhead from what the server keeps: its public profile and details documents
// (name, address, contacts, RC number, verification, brand colour, saved design) and the logo in its
// own folder of the file store. `design` replaces the saved one when it is a design key.
Letterhead letterheadOf(Store &store, Files *files, const QString &businessId, const QString &design = {});

// The business's brand as the markdown documents print it (reports, the assistant's drafts): its name,
// address, contacts, logo, brand colour and document font.
kit::documents::BusinessDocumentBrand documentBrandOf(Store &store, Files *files, const QString &businessId);

// Draws the letterhead's top on an A4 page (595 × 842 points) and returns where the body may begin.
// `logoImage` is the logo added to the page's document (PdfDocument::addImage), or -1 to show the
// business's initial in its place.
double drawLetterheadTop(PdfPage &page, const Letterhead &head, int logoImage = -1);
// The footer rule and the contact line.
void drawLetterheadFoot(PdfPage &page, const Letterhead &head);

struct Signatory {
  QString name, title;
};
struct LetterContent {
  QString title;
  QString text;  // paragraphs apart by blank lines; single line breaks kept
  QString date, reference;
  QList<Signatory> signatories;
};
// The letter on `head` (none: plain paper), or over `background` (a picture of the user's own
// letterhead, drawn on every page) when one is given.
QByteArray renderLetter(const LetterContent &letter, const std::optional<Letterhead> &head,
                        const std::optional<PdfImage> &background = std::nullopt);
// Lines of a business document (an invoice, a quotation, a receipt) set on the letterhead, top to bottom,
// wrapped and continued on further pages.
QByteArray renderLinesOnLetterhead(const QList<business_documents::PdfLine> &lines, const Letterhead &head);
// One A4 page: the letterhead alone, to print on or to see.
QByteArray renderLetterheadPage(const Letterhead &head);

struct CardPerson {
  QString name, title, phone, email, idNumber, validUntil;
};
// 85 × 55 mm, front and back; `payUrl` is what the QR code on the back opens.
QByteArray renderBusinessCard(const Letterhead &head, const CardPerson &person, const QString &payUrl);
// What a printed card's QR carries: the business's pay page at the product's lasting public address,
// never the address this cloud happens to answer on. The app's pay dialog reads it too.
QString cardPayAddress(const QString &businessId);
// CR80 (85.6 × 54 mm), front and back.
QByteArray renderIdCard(const Letterhead &head, const CardPerson &person, const std::optional<PdfImage> &photo);

}  // namespace brand_kit
}  // namespace cloud::local
