#include "app/stories/stories_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"

StoriesScreen::StoriesScreen(QStringList presetOwners, int startIndex, QString authorId,
                             std::optional<QString> storyId, QWidget *parent)
    : QWidget(parent),
      owners(std::move(presetOwners)),
      start(startIndex),
      author(std::move(authorId)),
      story(std::move(storyId)) {
  setObjectName(QStringLiteral("StoriesScreen"));
  if (story && story->isEmpty()) story.reset();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Status"), this));
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool storiesScreenDestination = Destinations::add<destination::StoriesPage>(
    destination::stories, [](const destination::StoriesPage &p) { return new StoriesScreen({}, 0, p.authorId, p.storyId); });
}  // namespace
