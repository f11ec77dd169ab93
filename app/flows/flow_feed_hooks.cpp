// What feed cards open of Flow: the comments of a post's video.
#include "app/feed/cards/feed_card_hooks.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_comments_sheet.h"

namespace {
[[maybe_unused]] const bool flowFeedCommentsHook = [] {
  FeedCardHooks::videoComments() = [](QWidget *context, const ExploreVideoRecord &video) -> kit::Task<void> {
    return FlowCommentsSheet::show(context, ExploreService(), video);
  };
  return true;
}();
}  // namespace
