/*
 * Shows a business's brand colour beside a live swatch and lets an editor save the colour or
 * upload a logo. A listener on the business profile fills the colour field once; typing repaints
 * the swatch but stores nothing. Saving checks and normalises the text and writes it to that same
 * profile document, while the logo goes to cloud storage under the business id. Both jobs are
 * coroutines started by clicks, and after a wait they test that the section still exists before
 * touching its widgets.
 */
#include "app/business/brandkit/brand_details_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/business/brandkit/brand_kit_service.h"
#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/document_picker.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 maxLogoBytes = 1024 * 1024;

// Wraps the sentence as a UserError, so a refused input is shown through the same handler as a
// caught exception.
void brandDetailsSay(QWidget *context, const QString &sentence) {
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(sentence)), {.message = sentence});
}

}  // namespace

BrandDetailsSection::BrandDetailsSection(QString id, bool canEdit, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"brandDetails"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(businessText(u"Brand colour and logo"_s, 14, true, this));
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  swatch = new QLabel(this);
  swatch->setFixedSize(28, 28);
  row->addWidget(swatch);
  colour = new QLineEdit(this);
  colour->setObjectName(u"workspaceBrandColour"_s);
  colour->setPlaceholderText(u"#0B6E4F"_s);
  colour->setAccessibleName(u"Brand colour"_s);
  // Without edit rights the field is read-only and both buttons are hidden further down, yet the
  // colour still loads and shows.
  colour->setReadOnly(!canEdit);
  // textChanged fires for setText too, so a colour loaded from the profile paints the swatch just
  // as typing does.
  connect(colour, &QLineEdit::textChanged, this, [this](const QString &t) { showColour(t); });
  row->addWidget(colour, 1);
  save = new QPushButton(u"Save colour"_s, this);
  save->setObjectName(u"workspaceSaveBrand"_s);
  kit::setButtonVariant(save, kit::ButtonVariant::Outlined);
  connect(save, &QPushButton::clicked, this, [this] { kit::detach(saveColour(), "BrandDetailsSection.saveColour"); });
  row->addWidget(save);
  column->addLayout(row);
  logo = new QPushButton(u"Choose a logo"_s, this);
  logo->setObjectName(u"workspaceLogo"_s);
  kit::setButtonVariant(logo, kit::ButtonVariant::Outlined);
  connect(logo, &QPushButton::clicked, this, [this] { kit::detach(chooseLogo(), "BrandDetailsSection.chooseLogo"); });
  column->addWidget(logo, 0, Qt::AlignLeft);
  save->setVisible(canEdit);
  logo->setVisible(canEdit);
  // Gives the swatch its first colour, since an empty field sends no textChanged by itself.
  showColour({});
  // A slash separates path segments in Firestore, so an id holding one would point somewhere else.
  // Such an id, an empty one or a missing database leaves the field unfilled.
  if (cloud::Firestore *db = AppCloud::firestore(); db && !businessId.isEmpty() && !businessId.contains(u'/'))
    profileSub = db->doc(u"aiBusinessProfiles/"_s + businessId)
                     .snapshots()
                     .listen(
                         this,
                         [this](const cloud::DocumentSnapshot &doc) {
                           if (seeded || !doc.exists()) return;
                           seeded = true;  // what the owner is typing stays
                           colour->setText(doc.data().value(u"brandColorHex"_s).asString());
                         },
                         [](std::exception_ptr) {});
}

void BrandDetailsSection::showColour(const QString &text) {
  swatch->setStyleSheet(u"background: %1; border-radius: 14px;"_s.arg(brandKitColour(text).name()));
}

// The result is true only once the write has completed; a malformed colour, a missing database or
// a failed write gives false.
kit::Task<bool> BrandDetailsSection::saveColour() {
  kit::Alive alive(this);
  static const QRegularExpression hex(u"^#?[0-9A-Fa-f]{6}$"_s);
  const QString text = colour->text().trimmed();
  if (!hex.match(text).hasMatch()) {
    brandDetailsSay(this, u"Enter the colour as six hexadecimal digits, like #0B6E4F."_s);
    co_return false;
  }
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return false;
  // Typed forms end up as one: 0b6e4f and #0b6e4f are both stored as #0B6E4F. remove changes the
  // string it is called on, hence the copy of the const text.
  const QString stored = u"#"_s + QString(text).remove(u'#').toUpper();
  try {
    // Merging leaves the profile's other fields as they are, where a plain set would replace the
    // whole document.
    auto writing = db->doc(u"aiBusinessProfiles/"_s + businessId).set(kit::Map{{u"brandColorHex"_s, stored}}, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save the brand colour."_s});
    co_return false;
  }
  if (alive) ErrorHandler::success(this, u"Brand colour saved."_s);
  co_return true;
}

kit::Task<bool> BrandDetailsSection::chooseLogo() {
  kit::Alive alive(this);
  QList<PickedDocument> picked;
  try {
    picked = pickDocuments({u"png"_s, u"jpg"_s, u"jpeg"_s});
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not read that picture."_s});
    co_return false;
  }
  if (picked.isEmpty()) co_return false;
  // Only the first picked file counts. Its type comes from its name; a name that gives no type is
  // refused, and so is a PDF.
  const QString mime = BrandKitFile::mimeFor(picked.first().name);
  if (mime.isEmpty() || mime == u"application/pdf"_s) {
    brandDetailsSay(this, u"Choose a PNG or JPEG logo."_s);
    co_return false;
  }
  // Exactly 1,048,576 bytes still passes; one byte more is refused.
  if (picked.first().bytes.size() > maxLogoBytes) {
    brandDetailsSay(this, u"Choose a logo of 1 MB at most."_s);
    co_return false;
  }
  cloud::Storage *storage = AppCloud::storage();
  if (!storage) co_return false;
  // Off until the upload ends, so a second click cannot start another upload to the same path.
  // Both outcomes below switch it back on.
  logo->setEnabled(false);
  try {
    // The path is fixed for each business, so a new logo takes the place of the last one. It has
    // no extension, so the type travels in the metadata.
    auto uploading = storage->ref(u"business_brand/%1/logo"_s.arg(businessId)).putData(picked.first().bytes, cloud::SettableMetadata{mime, {}, {}}).result();
    co_await uploading;
  } catch (...) {
    if (alive) {
      logo->setEnabled(true);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save the logo."_s});
    }
    co_return false;
  }
  // The logo is stored even if the section has gone meanwhile, so the result is still true and
  // only the widgets are left alone.
  if (!alive) co_return true;
  logo->setEnabled(true);
  ErrorHandler::success(this, u"Logo saved."_s);
  co_return true;
}
