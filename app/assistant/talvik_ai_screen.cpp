#include "app/assistant/talvik_ai_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"

TalvikAiScreen::TalvikAiScreen(bool mustBuyTokens, QWidget *parent) : QWidget(parent), buyTokens(mustBuyTokens) {
  setObjectName(QStringLiteral("TalvikAiScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Kesu"), this));
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool talvikAiScreenDestination = Destinations::add<destination::KesuPage>(
    destination::kesu, [](const destination::KesuPage &p) { return new TalvikAiScreen(p.mustBuyTokens); });
}  // namespace
