#pragma once
// The composer's own pieces shared by its source files: one part's views.

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/feed/feed_markup.h"
#include "app/common/text/text_field_controller.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/composer/feed_format_bar.h"
#include "app/feed/composer/mention_suggestions.h"
#include "cloud/auth/auth.h"
#include "kit/ui/theme.h"

// The feed accent of a theme, for the composer's icons that follow a switch.
inline QColor feedComposerAccent(const kit::ThemeData &t) { return FeedMarkup::accent(t.isDark()); }

// The signed-in person as the composer's avatar shows them.
inline UserModel feedComposerSelf() {
  UserModel me;
  me.uid = AppCloud::currentUid();
  if (cloud::Auth *auth = AppCloud::auth())
    if (const auto user = auth->currentUser()) {
      me.displayName = user->displayName;
      if (!user->photoUrl.isEmpty()) me.photoURL = user->photoUrl;
    }
  return me;
}

struct FeedComposer::Part {
  QPlainTextEdit *field = nullptr;
  app::TextFieldController *controller = nullptr;
  QWidget *container = nullptr;  // every view of a later part; the first part's views sit in the body
  QLabel *headerLabel = nullptr;
  QToolButton *remove = nullptr;
  MentionSuggestions *suggestions = nullptr;
  QLabel *count = nullptr;
  FeedFormatBarScope *scope = nullptr;
  int minLines = 1;
  int maxLines = 1;  // 0: no limit
  std::function<void(int least, int most)> setLines;
};
