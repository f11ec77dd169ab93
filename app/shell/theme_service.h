#pragma once
// The theme mode (light, dark or follow the desktop): restored at start-up, stored when the user picks
// one, and turned into the theme the root view applies.

#include <QString>

#include "kit/notifier.h"
#include "kit/task.h"
#include "kit/ui/theme.h"
#include "kit/value.h"

class QDBusVariant;

namespace kit {
class AsyncPreferences;
class Preferences;
}  // namespace kit

// The preference stores the theme mode lives in; null: the default profile's store.
struct ThemeModeStores {
  kit::AsyncPreferences *async = nullptr;
  kit::Preferences *legacy = nullptr;
};

class ThemeService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  using Stores = ThemeModeStores;

  static inline const QString key = QStringLiteral("themeMode");

  explicit ThemeService(kit::ThemeMode mode = kit::ThemeMode::System, Stores stores = {}, QObject *parent = nullptr);

  kit::ThemeMode mode() const { return current; }

  // The stored mode: the asynchronous store first, then the legacy one (read afresh from disk); System
  // when neither holds one or both fail. Never throws.
  static kit::Task<kit::ThemeMode> loadSavedMode(Stores stores = {});

  // Makes `mode` current (notifying when it changed) and stores it in both stores. A failed write to the
  // asynchronous store is ignored; a failed write to the legacy store throws std::runtime_error, with
  // the mode already current.
  kit::Task<void> setMode(kit::ThemeMode mode);

  // What System mode follows. Light until the desktop says otherwise.
  bool systemIsDark() const { return systemDark; }
  // Notifies when it changes while the mode is System.
  void setSystemDark(bool dark);
  // Starts following the desktop's colour-scheme setting (the freedesktop settings portal): read once
  // without blocking, then on every change. Without a session bus or portal, System stays light.
  void followDesktopColorScheme();

  bool isDark() const { return current == kit::ThemeMode::Dark || (current == kit::ThemeMode::System && systemDark); }
  // The theme to apply now.
  kit::ThemeData effectiveTheme() const { return themeFor(current, systemDark); }
  static kit::ThemeData themeFor(kit::ThemeMode mode, bool systemIsDark);

  static QString modeName(kit::ThemeMode mode);  // "light", "dark", "system"
  // A stored value as a mode: quotes around the word and a "ThemeMode." prefix are tolerated; anything
  // else, or no value, is System.
  static kit::ThemeMode parseMode(const kit::Value &stored);

 private slots:
  void portalSettingChanged(const QString &nameSpace, const QString &name, const QDBusVariant &value);

 private:
  kit::ThemeMode current;
  kit::AsyncPreferences *async;
  kit::Preferences *legacy;
  bool systemDark = false;
  bool following = false;
};
