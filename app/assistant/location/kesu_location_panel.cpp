#include "app/assistant/location/kesu_location_panel.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>

#include "app/assistant/location/kesu_location.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace location_panel_detail {

QLineEdit *placeField(const QString &label, const QString &name, QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

// Words start with capitals as they are typed, as the field's keyboard would make them.
QString capitalisedWords(const QString &text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i)
    if (out.at(i).isLetter() && (i == 0 || out.at(i - 1).isSpace())) out[i] = out.at(i).toUpper();
  return out;
}

}  // namespace location_panel_detail

using namespace location_panel_detail;

KesuLocationPanel::KesuLocationPanel(KesuLocationContext *context, QWidget *parent) : QWidget(parent), context(context) {
  setObjectName(u"kesuLocationPanel"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  auto *row = new QHBoxLayout;
  row->setSpacing(12);
  detect = new QPushButton(this);
  detect->setObjectName(u"detectLocation"_s);
  detect->setProperty("filled", true);
  kit::Icons::showThemed(detect, kit::ThemedIcon(u"my_location"_s, &kit::ColorScheme::onPrimary, 18));
  connect(detect, &QPushButton::clicked, this, [this] { kit::detach(this->context->detectLocation(), "KesuLocationPanel.detect"); });
  row->addWidget(detect);
  place = new QPushButton(this);
  place->setObjectName(u"locationChip"_s);
  place->setMaximumWidth(520);
  kit::setButtonVariant(place, kit::ButtonVariant::Outlined);
  connect(place, &QPushButton::clicked, this, &KesuLocationPanel::closeRequested);
  row->addWidget(place);
  navigate = new QPushButton(u"Navigate"_s, this);
  navigate->setObjectName(u"navigateChip"_s);
  kit::setButtonVariant(navigate, kit::ButtonVariant::Outlined);
  kit::Icons::showThemed(navigate, kit::ThemedIcon(u"map"_s, &kit::ColorScheme::primary, 18));
  connect(navigate, &QPushButton::clicked, this, [this] {
    if (this->context->location()) emit navigateRequested(this->context->location()->mapsUrl());
  });
  row->addWidget(navigate);
  status = new QLabel(this);
  status->setObjectName(u"locationStatus"_s);
  status->setWordWrap(true);
  status->setMaximumWidth(420);
  status->setMaximumHeight(QFontMetrics(status->font()).lineSpacing() * 2 + 2);
  row->addWidget(status);
  row->addStretch(1);
  column->addLayout(row);

  fields = new QBoxLayout(QBoxLayout::LeftToRight);
  state = placeField(u"State"_s, u"locationState"_s, this);
  lga = placeField(u"LGA"_s, u"locationLga"_s, this);
  city = placeField(u"City"_s, u"locationCity"_s, this);
  for (QLineEdit *f : {state, lga, city}) {
    auto *labelled = new QVBoxLayout;
    labelled->setSpacing(2);
    auto *caption = new QLabel(f->placeholderText(), this);
    caption->setBuddy(f);
    labelled->addWidget(caption);
    labelled->addWidget(f);
    fields->addLayout(labelled, 1);
    // textEdited is the person's typing only: filling the fields from a location never counts as typing.
    connect(f, &QLineEdit::textEdited, this, [this, f](const QString &text) {
      const QString shaped = capitalisedWords(text);
      if (shaped != text) {
        const int at = f->cursorPosition();
        f->setText(shaped);
        f->setCursorPosition(at);
      }
      typed();
    });
  }
  column->addLayout(fields);

  connect(context, &KesuLocationContext::changed, this, &KesuLocationPanel::refresh);
  connect(context, &KesuLocationContext::fieldsFilled, this, &KesuLocationPanel::fillFields);
  fillFields();
  refresh();
}

void KesuLocationPanel::typed() { context->setTypedFields(state->text(), lga->text(), city->text()); }

void KesuLocationPanel::fillFields() {
  state->setText(context->stateField());
  lga->setText(context->lgaField());
  city->setText(context->cityField());
}

void KesuLocationPanel::refresh() {
  const bool busy = context->detecting();
  detect->setText(busy ? u"Detecting..."_s : u"Use my location"_s);
  detect->setEnabled(!busy);
  const std::optional<ResolvedAiLocation> &location = context->location();
  place->setVisible(location.has_value());
  if (location) {
    kit::Icons::showThemed(place, kit::ThemedIcon(location->hasCoordinates() ? u"location_on"_s : u"place"_s,
                                                  &kit::ColorScheme::primary, 18));
    place->setText(QFontMetrics(place->font()).elidedText(location->shortLabel(), Qt::ElideRight, 480));
    place->setToolTip(location->shortLabel());
  }
  navigate->setVisible(location && !location->mapsUrl().isEmpty());
  status->setText(context->status());
  status->setVisible(!context->status().isEmpty());
}

bool KesuLocationPanel::fieldsSideBySide() const { return fields->direction() == QBoxLayout::LeftToRight; }

void KesuLocationPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  fields->setDirection(event->size().width() >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void KesuLocationPanel::openMap(QWidget *context, const QString &link) {
  if (link.isEmpty()) return;
  const std::shared_ptr<kit::UrlLauncherFacility> launcher = AppCloud::platform().urlLauncher;
  if (launcher && launcher->openUrl(QUrl(link))) return;
  if (!context) return;
  ShowOptions options;
  options.message = u"Could not open the map."_s;
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(u"Could not open the map."_s)), options);
}
