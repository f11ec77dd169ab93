/*
 * Shows a form with a reason and optional details, and hands the answer back as the result of its
 * route. The submit button packs submission() into a map and closes the route with it; show()
 * waits for that result and unpacks the same two keys. A result that is not a map means that
 * nothing was submitted.
 */
#include "app/flows/explore_report_sheet.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

// The static list is built on the first call and lives on, so the returned reference stays valid.
const QList<std::pair<QString, QString>> &ExploreReportSheet::reasons() {
  static const QList<std::pair<QString, QString>> list{
      {u"Spam"_s, u"spam"_s},
      {u"Harassment"_s, u"harassment"_s},
      {u"Scam or fraud"_s, u"scam_or_fraud"_s},
      {u"Inappropriate content"_s, u"inappropriate_content"_s},
      {u"Other"_s, u"other"_s},
  };
  return list;
}

ExploreReportSheet::ExploreReportSheet(QWidget *parent) : QWidget(parent) {
  setObjectName(u"exploreReportSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto *title = new QLabel(u"Report video"_s, this);
  title->setObjectName(u"flowReportTitle"_s);
  title->setStyleSheet(u"QLabel { font-size: 18px; font-weight: 700; }"_s);
  column->addWidget(title);

  column->addWidget(new QLabel(u"Reason"_s, this));
  reason = new QComboBox(this);
  reason->setObjectName(u"flowReportReason"_s);
  reason->setAccessibleName(u"Reason"_s);
  // The code travels as the item's data, which submission() reads back; the shown text can change
  // without changing what is sent.
  for (const auto &[shown, code] : reasons()) reason->addItem(shown, code);
  reason->setCurrentIndex(0);
  column->addWidget(reason);

  column->addWidget(new QLabel(u"Details"_s, this));
  details = new QPlainTextEdit(this);
  details->setObjectName(u"flowReportDetails"_s);
  details->setAccessibleName(u"Details"_s);
  details->setPlaceholderText(u"Optional context for review"_s);
  details->setTabChangesFocus(true);
  const int line = QFontMetrics(details->font()).lineSpacing();
  // Two to four lines are visible; a line spacing of 16 gives 48 to 80 pixels.
  details->setMinimumHeight(2 * line + 16);
  details->setMaximumHeight(4 * line + 16);
  connect(details, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = details->toPlainText();
    if (text.size() <= maxDetails) return;
    // Keeps the replaced text from raising textChanged again. An entry of 520 characters is cut to
    // its first 500, and the caret goes to the end because setPlainText() resets it.
    QSignalBlocker quiet(details);
    details->setPlainText(text.left(maxDetails));
    details->moveCursor(QTextCursor::End);
  });
  column->addWidget(details);

  submit = new QPushButton(u"Submit report"_s, this);
  submit->setObjectName(u"flowReportSubmit"_s);
  submit->setDefault(true);
  submit->setMinimumHeight(44);
  submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(submit, &QPushButton::clicked, this, [this] {
    const ExploreReportSubmission s = submission();
    // Outside a route there is nothing to close, and the click has no effect.
    if (kit::Route *route = kit::Route::of(this))
      route->close(kit::Value(kit::Map{{u"reason"_s, s.reason}, {u"details"_s, s.details}}));
  });
  column->addWidget(submit);
}

ExploreReportSubmission ExploreReportSheet::submission() const {
  ExploreReportSubmission s;
  s.reason = reason->currentData().toString();
  s.details = details->toPlainText();
  return s;
}

kit::Task<std::optional<ExploreReportSubmission>> ExploreReportSheet::show(QWidget *context) {
  kit::SheetOptions options;
  options.name = u"exploreReportSheet"_s;
  options.showDragHandle = false;
  auto showing = kit::showSheet(context, [] { return new ExploreReportSheet; }, options);
  const kit::Value answer = co_await showing;
  if (!answer.isMap()) co_return std::nullopt;
  const kit::Map map = answer.asMap();
  ExploreReportSubmission s;
  // These keys must match the ones the submit button writes.
  s.reason = map.value(u"reason"_s).asString();
  s.details = map.value(u"details"_s).asString();
  co_return s;
}
