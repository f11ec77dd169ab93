#include "app/business/kesu_business_context_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"

KesuBusinessContextScreen::KesuBusinessContextScreen(std::optional<QString> businessId, Form form, QWidget *parent)
    : QWidget(parent), business(std::move(businessId)), shownAs(form) {
  setObjectName(QStringLiteral("KesuBusinessContextScreen"));
  if (business && business->isEmpty()) business.reset();
  auto *header = new PageHeader(QStringLiteral("Business"), this);
  header->setBackVisible(shownAs == Form::page);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool kesuBusinessScreenDestination = Destinations::add<destination::KesuBusinessPage>(
    destination::kesuBusiness, [](const destination::KesuBusinessPage &p) {
      return new KesuBusinessContextScreen(p.businessId, KesuBusinessContextScreen::Form::page);
    });
}  // namespace
