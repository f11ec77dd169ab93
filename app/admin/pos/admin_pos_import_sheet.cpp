/*
 * Takes a pasted device list through a dry run and then the real import, using one button for both
 * and for closing at the end. The stage follows from two optionals: neither set means the list is
 * unchecked, preview holds the dry run's answer, and final holds the import's. run() fills them
 * from the service, changed() discards a preview once the input is edited, and refresh() redraws
 * the sheet from them together with busy and the error text. Code that alters this state must call
 * refresh() afterwards.
 */
#include "app/admin/pos/admin_pos_import_sheet.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

AdminPosImportSheet::AdminPosImportSheet(AdminService *adminService, QWidget *parent) : QWidget(parent), service(adminService) {
  setObjectName(u"AdminPosImportSheet"_s);
  auto *col = admin_pos::sheetColumn(this, 10);
  QWidget *page = col->parentWidget();

  col->addWidget(admin_console::headingText(u"Import a device list"_s, page));
  auto *note = admin_console::mutedText(u"Paste one device per line: serial, TID, model. Copying rows from a spreadsheet works. A header row with column names sets the order. Lines with only a serial are fine."_s, 9, page);
  note->setWordWrap(true);
  col->addWidget(note);

  // Groups the inputs in one widget so refresh() can hide them together once the import is done.
  editing = new QWidget(page);
  auto *edit = new QVBoxLayout(editing);
  edit->setContentsMargins(0, 0, 0, 0);
  auto *segments = new QHBoxLayout;
  segments->setSpacing(0);
  olive = new QPushButton(u"OlivePay"_s, editing);
  olive->setObjectName(u"posImportOlive"_s);
  flutterwave = new QPushButton(u"Flutterwave"_s, editing);
  flutterwave->setObjectName(u"posImportFlutterwave"_s);
  for (QPushButton *b : {olive, flutterwave}) {
    b->setCheckable(true);
    segments->addWidget(b);
  }
  segments->addStretch(1);
  olive->setChecked(true);
  connect(olive, &QPushButton::clicked, this, [this] { chooseProvider(u"olive"_s); });
  connect(flutterwave, &QPushButton::clicked, this, [this] { chooseProvider(u"flutterwave"_s); });
  edit->addLayout(segments);
  edit->addWidget(admin_console::mutedText(u"Model, where a line does not say"_s, 9, editing));
  model = new QLineEdit(u"OlivePay i9100"_s, editing);
  model->setObjectName(u"posImportModel"_s);
  // textEdited fires for typing but not for setText(), so chooseProvider() has to call changed()
  // itself after filling in a model.
  connect(model, &QLineEdit::textEdited, this, [this] { changed(); });
  edit->addWidget(model);
  paste = new QPlainTextEdit(editing);
  paste->setObjectName(u"posImportPaste"_s);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(13);
  paste->setFont(mono);
  paste->setPlaceholderText(u"80042534031110, 2035BT57, i9100\n80042534021253, 2035BT58"_s);
  // Sizes the box for about five to ten lines of the fixed-width font, plus 12 pixels. With a line
  // spacing of 20 that gives 112 to 212.
  const int lineHeight = QFontMetrics(mono).lineSpacing();
  paste->setMinimumHeight(lineHeight * 5 + 12);
  paste->setMaximumHeight(lineHeight * 10 + 12);
  connect(paste, &QPlainTextEdit::textChanged, this, [this] { changed(); });
  edit->addWidget(paste);
  col->addWidget(editing);

  error = new QLabel(page);
  error->setObjectName(u"posImportError"_s);
  error->setWordWrap(true);
  error->setStyleSheet(u"color:%1;"_s.arg(admin_console::themeColor("primary").name()));
  col->addWidget(error);
  heading = new QLabel(page);
  heading->setObjectName(u"posImportHeading"_s);
  heading->setWordWrap(true);
  QFont f = heading->font();
  f.setWeight(QFont::DemiBold);
  heading->setFont(f);
  col->addWidget(heading);
  results = new QVBoxLayout;
  results->setSpacing(2);
  col->addLayout(results);
  button = new QPushButton(page);
  button->setObjectName(u"posImportButton"_s);
  button->setMinimumHeight(48);
  button->setDefault(true);
  connect(button, &QPushButton::clicked, this, [this] {
    // After the import the button closes the sheet with true. Before it, a missing preview asks
    // for a dry run and an existing one for the real import.
    if (final) {
      if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(true));
      return;
    }
    kit::detach(run(!preview.has_value()), u"AdminPosImportSheet.run"_s);
  });
  col->addWidget(button);
  col->addStretch(1);
  refresh();
}

// Both buttons are set explicitly because they are checkable without being exclusive: a click on
// the chosen one would otherwise uncheck it. The model field is overwritten with the provider's
// default, even if something was typed there.
void AdminPosImportSheet::chooseProvider(const QString &provider) {
  chosen = provider;
  olive->setChecked(provider == "olive"_L1);
  flutterwave->setChecked(provider == "flutterwave"_L1);
  model->setText(provider == "flutterwave"_L1 ? u"HorizonPay K11"_s : u"OlivePay i9100"_s);
  changed();
}

// A preview describes the input it was made from, so an edit drops it and the button returns to
// "Check the list". With neither a preview nor an error there is nothing to withdraw, and the
// early return spares a redraw per keystroke.
void AdminPosImportSheet::changed() {
  if (!preview && error->text().isEmpty()) return;
  preview.reset();
  error->clear();
  refresh();
}

QString AdminPosImportSheet::headingText() const { return heading->isVisible() || !heading->text().isEmpty() ? heading->text() : QString(); }
QString AdminPosImportSheet::errorText() const { return error->text(); }

// Reads the texts back from the labels refresh() made, in the server's order. The mark is a
// tooltip and so is not included.
QStringList AdminPosImportSheet::resultLines() const {
  QStringList out;
  for (int i = 0; i < results->count(); ++i)
    if (auto *l = qobject_cast<QLabel *>(results->itemAt(i)->widget())) out << l->text();
  return out;
}

void AdminPosImportSheet::refresh() {
  editing->setVisible(!final);
  error->setVisible(!error->text().isEmpty());
  // takeAt() hands over the layout item, which does not own its widget, so both are deleted.
  // Without this, old lines would pile up under the new ones.
  while (QLayoutItem *item = results->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The import's answer takes precedence, since preview is still set after a successful import.
  const std::optional<PosStockImport> &shown = final ? final : preview;
  heading->setText({});
  if (shown) {
    // The wording follows the reply's own dryRun flag. A check with 3 added, 2 updated and 1
    // refused reads "Ready to add 3 new and update 2. 1 will be left out."
    heading->setText(shown->dryRun ? u"Ready to add %1 new and update %2. %3 will be left out."_s.arg(shown->added).arg(shown->updated).arg(shown->refused)
                                   : u"Added %1, updated %2. %3 left out."_s.arg(shown->added).arg(shown->updated).arg(shown->refused));
    for (const PosStockImportRow &row : shown->results) {
      auto *line = new QLabel(this);
      line->setObjectName(u"posImportRow"_s);
      QString text;
      QColor colour = admin_pos::green;
      QString mark = u"✓"_s;
      if (row.outcome == "refused"_L1) {
        colour = admin_pos::amber;
        mark = u"⊖"_s;
        text = row.serial + u": "_s + row.message;
      } else if (row.outcome == "added"_L1) {
        text = row.serial + u": new"_s;
      } else {
        // Any outcome other than "refused" or "added" is shown as an update.
        text = row.serial + u": already listed, updated"_s;
      }
      line->setText(text);
      line->setToolTip(mark);
      line->setStyleSheet(u"QLabel{padding-left:4px;border-left:3px solid %1;}"_s.arg(colour.name()));
      results->addWidget(line);
    }
  }
  heading->setVisible(shown.has_value());
  if (final) {
    button->setText(u"Done"_s);
    button->setEnabled(true);
  } else if (preview) {
    // Refused lines do not count: 3 new and 2 updated give "Add 5 to stock". If every line was
    // refused the count is 0 and the button stays disabled.
    const qint64 n = preview->added + preview->updated;
    button->setText(u"Add %1 to stock"_s.arg(n));
    button->setEnabled(!busy && n != 0);
  } else {
    button->setText(u"Check the list"_s);
    button->setEnabled(!busy);
  }
  // Comes last because it extends whichever caption was picked above.
  if (busy) button->setText(button->text() + u"  …"_s);
}

// Blank text or a run already under way ends this before anything changes. The text is copied
// before the wait, and busy is set before refresh() so the button is disabled while the request
// runs.
kit::Task<void> AdminPosImportSheet::run(bool dryRun) {
  const QString text = paste->toPlainText();
  if (text.trimmed().isEmpty() || busy) co_return;
  kit::Alive alive(this);
  busy = true;
  error->clear();
  refresh();
  std::exception_ptr failure;
  PosStockImport answer;
  try {
    auto importing = service->posImportStock(text, chosen, model->text().trimmed(), dryRun);
    answer = co_await importing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  busy = false;
  if (failure) {
    QString message = ErrorHandler::errorText(failure);
    // Cuts the first "Exception: ", 11 characters, out of the message, so "Exception: no serial"
    // is shown as "no serial". A failed import keeps the preview, so the button offers the import
    // again.
    const qsizetype at = message.indexOf(u"Exception: "_s);
    if (at >= 0) message.remove(at, 11);
    error->setText(message);
  } else if (dryRun) {
    preview = answer;
  } else {
    final = answer;
  }
  refresh();
}
