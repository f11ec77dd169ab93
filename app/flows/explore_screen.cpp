#include "app/flows/explore_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"

ExploreScreen::ExploreScreen(std::optional<QString> initialVideoId, QWidget *parent)
    : QWidget(parent), videoId(std::move(initialVideoId)) {
  if (videoId && videoId->isEmpty()) videoId.reset();
  build();
}

ExploreScreen::ExploreScreen(kit::ValueNotifier<bool> *exploreVisible, QWidget *parent)
    : QWidget(parent), tabForm(true) {
  build();
  if (exploreVisible) {
    active = exploreVisible->value();
    connect(exploreVisible, &kit::ChangeNotifier::changed, this,
            [this, exploreVisible] { active = exploreVisible->value(); });
  }
}

void ExploreScreen::build() {
  setObjectName(QStringLiteral("ExploreScreen"));
  auto *header = new PageHeader(QStringLiteral("Flow"), this);
  header->setBackVisible(!tabForm);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool exploreScreenDestination = Destinations::add<destination::ExplorePage>(
    destination::explore, [](const destination::ExplorePage &p) { return new ExploreScreen(p.videoId); });
}  // namespace
