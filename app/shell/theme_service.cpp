/*
 * Holds the chosen theme mode, keeps it in two preference stores and follows the desktop's dark
 * setting over D-Bus. loadSavedMode() reads the stores back, and setMode() changes the mode in
 * memory before writing to both. The desktop's value arrives through a first read and a change
 * signal, both ending in setSystemDark(), and matters to listeners just in System mode. themeFor()
 * combines mode and desktop value into the theme data.
 */
#include "app/shell/theme_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <stdexcept>

#include "app/theme/talvik_theme.h"
#include "kit/preferences.h"

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// A null pointer selects the shared instance, so a default Stores works on the application's real
// preferences.
kit::AsyncPreferences &asyncStore(kit::AsyncPreferences *given) {
  return given ? *given : kit::AsyncPreferences::instance();
}
kit::Preferences &legacyStore(kit::Preferences *given) { return given ? *given : kit::Preferences::instance(); }

// The portal's value (1 dark, 2 light, 0 no preference) comes wrapped in one or two variants.
std::optional<bool> portalPrefersDark(QVariant v) {
  while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  // Something that is not a number gives no answer, and the callers then keep the last known
  // value. Both 0 and 2 come out as not dark.
  if (!ok) return std::nullopt;
  return scheme == 1;
}

}  // namespace

ThemeService::ThemeService(kit::ThemeMode mode, Stores stores, QObject *parent)
    : kit::ChangeNotifier(parent), current(mode), async(stores.async), legacy(stores.legacy) {}

QString ThemeService::modeName(kit::ThemeMode mode) {
  switch (mode) {
    case kit::ThemeMode::Light: return QStringLiteral("light");
    case kit::ThemeMode::Dark: return QStringLiteral("dark");
    case kit::ThemeMode::System: break;
  }
  return QStringLiteral("system");
}

// Accepts what modeName() writes, the "ThemeMode." forms and either of them in double quotes:
// "dark" with its quotes has 6 characters, and mid(1, 4) leaves dark. Other text or types mean
// System.
kit::ThemeMode ThemeService::parseMode(const kit::Value &stored) {
  if (!stored.isString()) return kit::ThemeMode::System;
  QString text = stored.asString().trimmed();
  if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
    text = text.mid(1, text.size() - 2);
  if (text == QLatin1String("light") || text == QLatin1String("ThemeMode.light")) return kit::ThemeMode::Light;
  if (text == QLatin1String("dark") || text == QLatin1String("ThemeMode.dark")) return kit::ThemeMode::Dark;
  return kit::ThemeMode::System;
}

kit::Task<kit::ThemeMode> ThemeService::loadSavedMode(Stores stores) {
  try {
    auto read = asyncStore(stores.async).get(key);
    const kit::Value stored = co_await read;
    // A value in the first store settles the matter even if it parses to System. The legacy store
    // is consulted only when the first is empty or throws.
    if (!stored.isNull()) co_return parseMode(stored);
  } catch (...) {
  }
  try {
    kit::Preferences &prefs = legacyStore(stores.legacy);
    auto reload = prefs.reload();
    const bool fresh = co_await reload;
    if (fresh) co_return parseMode(prefs.get(key));
  } catch (...) {
  }
  co_return kit::ThemeMode::System;
}

kit::Task<void> ThemeService::setMode(kit::ThemeMode mode) {
  // The stores outlive this service; read them now in case it goes during a write.
  kit::AsyncPreferences &first = asyncStore(async);
  kit::Preferences &second = legacyStore(legacy);
  // Listeners hear of the change before any write, so the look does not wait for storage. Setting
  // the same mode again skips them but still writes both stores. A failed write does not roll the
  // mode back.
  if (mode != current) {
    current = mode;
    notifyListeners();
  }
  const QString name = modeName(mode);
  auto asyncWrite = first.setString(key, name);
  co_await asyncWrite;
  auto legacyWrite = second.setString(key, name);
  const bool saved = co_await legacyWrite;
  if (!saved) throw std::runtime_error("The theme mode could not be saved");
}

void ThemeService::setSystemDark(bool dark) {
  if (dark == systemDark) return;
  // Recorded in every mode: if the desktop turns dark while Light is chosen, nobody is told, but a
  // later switch to System finds the right value.
  systemDark = dark;
  if (current == kit::ThemeMode::System) notifyListeners();
}

kit::ThemeData ThemeService::themeFor(kit::ThemeMode mode, bool systemIsDark) {
  const bool dark = mode == kit::ThemeMode::Dark || (mode == kit::ThemeMode::System && systemIsDark);
  return dark ? TalvikTheme::dark() : TalvikTheme::light();
}

void ThemeService::followDesktopColorScheme() {
  if (following) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Set only once the bus is connected, so a call made without a session bus can be repeated
  // later.
  following = true;
  // Connected before the read is sent, so a change during the read is not missed. The SLOT text is
  // matched at run time and must keep step with the signature of portalSettingChanged().
  bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
  read << appearance << colorScheme;
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    // Scheduled first so that the error path frees the watcher too.
    w->deleteLater();
    const QDBusPendingReply<QVariant> reply = *w;
    if (reply.isError()) return;
    if (const auto dark = portalPrefersDark(reply.value())) setSystemDark(*dark);
  });
}

void ThemeService::portalSettingChanged(const QString &nameSpace, const QString &name, const QDBusVariant &value) {
  // The signal reports changes to any portal setting, so others are filtered out before the value
  // is parsed.
  if (nameSpace != appearance || name != colorScheme) return;
  if (const auto dark = portalPrefersDark(value.variant())) setSystemDark(*dark);
}
