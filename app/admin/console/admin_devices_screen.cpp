/*
 * Lists the devices of one platform, with a note on how complete their details are. The
 * constructor sets the texts for the loading and empty states and calls reload(), which starts
 * load(); that fetches the list for key and ends in an error, an empty notice or one tile per
 * device. The refresh button and the error notice go through reload() too, so loads can overlap,
 * and a generation count drops all but the newest reply.
 */
#include "app/admin/console/admin_devices_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_dashboard_records.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;
using namespace admin_console;

namespace {

// Matches the platform key exactly, case included; an empty or unlisted key gets the general
// devices icon.
QString deviceIcon(const QString &platform) {
  if (platform == u"ios"_s) return u"phone_iphone"_s;
  if (platform == u"android"_s) return u"phone_android"_s;
  if (platform == u"web"_s) return u"language"_s;
  if (platform == u"windows"_s || platform == u"macos"_s || platform == u"linux"_s) return u"laptop"_s;
  return u"devices"_s;
}

QWidget *coverageNote(const AdminDeviceList &list, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(u"coverageNote"_s);
  // The selector limits the tint to this frame. A bare style rule would also apply to the labels
  // inside it.
  box->setStyleSheet(u"QFrame#coverageNote{background:rgba(0,109,156,0.06);}"_s);
  auto *col = new QVBoxLayout(box);
  auto *first = new QLabel(u"%1 devices · %2 with details · %3 with a last-seen address"_s.arg(list.matching).arg(list.withDetails).arg(list.withIp), box);
  QFont f = first->font();
  f.setWeight(QFont::Medium);
  first->setFont(f);
  col->addWidget(first);
  // The note appears only when something is missing: 40 matching and 28 with details give "12 have
  // not reported details yet", while equal counts add no line.
  if (const qint64 n = list.matching - list.withDetails; n > 0)
    col->addWidget(mutedText(u"%1 have not reported details yet. A device fills these in the next time it opens Talvik, so this climbs over days rather than arriving complete."_s.arg(n), 8, box));
  return box;
}

QWidget *deviceTile(const AdminDevice &d, QWidget *parent) {
  auto *row = new QFrame(parent);
  row->setObjectName(u"deviceTile"_s);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 8, 16, 8);
  auto *icon = new QLabel(row);
  kit::Icons::show(icon, deviceIcon(d.platform), themeColor("primary"), 24);
  layout->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto *title = new QLabel(d.title(), row);
  title->setObjectName(u"deviceTitle"_s);
  QFont f = title->font();
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  texts->addWidget(title);
  QStringList first;
  // Empty texts are skipped before joining, so no separator stands alone at the start or end of
  // the line.
  for (const QString &s : {d.osVersion, d.displayName})
    if (!s.isEmpty()) first << s;
  // Comparing the optional with false is deliberate: an empty value does not equal false, so a
  // device of unknown kind is not marked. Writing !d.physicalDevice would mark exactly the unknown
  // ones.
  if (d.physicalDevice == false) first << u"EMULATOR"_s;
  auto *line1 = mutedText(first.join(u" · "_s), 9, row);
  line1->setObjectName(u"deviceLine1"_s);
  texts->addWidget(line1);
  QStringList second;
  for (const QString &s : {d.lastSeenIp, d.lastSeenCountry})
    if (!s.isEmpty()) second << s;
  // updatedAt steps in only when lastSeenAt is absent, and with neither the text is empty.
  const QString when = d.lastSeenAt ? *d.lastSeenAt : d.updatedAt.value_or(QString());
  // The first ten characters are the day of an ISO timestamp. Anything shorter is left out, the
  // empty text included.
  if (when.size() >= 10) second << when.left(10);
  auto *line2 = mutedText(second.join(u" · "_s), 8, row);
  line2->setObjectName(u"deviceLine2"_s);
  texts->addWidget(line2);
  // The stretch gives the texts all spare width, which keeps the short id at the right edge.
  layout->addLayout(texts, 1);
  auto *id = mutedText(d.deviceId.left(8), 8, row);
  id->setObjectName(u"deviceId"_s);
  layout->addWidget(id);
  return row;
}

}  // namespace

// Three platforms have wording of their own; another key is used as it stands, so "linux" gives
// "linux devices".
QString AdminDevicesScreen::titleFor(const QString &platform) {
  if (platform == u"ios"_s) return u"iOS devices"_s;
  if (platform == u"android"_s) return u"Android devices"_s;
  if (platform == u"web"_s) return u"Web sessions"_s;
  return platform + u" devices"_s;
}

AdminDevicesScreen::AdminDevicesScreen(QString platform, QWidget *parent)
    : AdminDevicesScreen(std::move(platform), nullptr, parent) {}

// The base class is initialized before the members, so titleFor() reads platform before it is
// moved into key. A null service is allowed: load() then makes its own.
AdminDevicesScreen::AdminDevicesScreen(QString platform, std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminConsolePage(titleFor(platform), std::nullopt, parent), key(std::move(platform)), admin(std::move(service)) {
  setObjectName(u"AdminDevicesScreen"_s);
  auto *refresh = new QToolButton(header());
  refresh->setObjectName(u"devicesRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAutoRaise(true);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  header()->addAction(refresh);
  states()->setLoadingText(u"Loading devices..."_s);
  states()->setEmpty({kit::ThemedIcon(u"devices"_s, &kit::ColorScheme::primary), u"No devices"_s,
                      u"Nothing has registered on this platform yet."_s});
  // Comes last because load() shows the loading state and may end in the empty one, whose texts
  // are set above.
  reload();
}

void AdminDevicesScreen::reload() { kit::detach(load(), u"AdminDevicesScreen._load"_s); }

kit::Task<void> AdminDevicesScreen::load() {
  kit::Alive alive(this);
  // Each load takes the next number; a reply whose number is no longer the current one is ignored.
  const int mine = ++generation;
  states()->showLoading();
  // A new service for every request, as the page makes one each time it loads.
  const std::shared_ptr<AdminService> service = admin ? admin : std::make_shared<AdminService>();
  std::exception_ptr failure;
  AdminDeviceList list;
  try {
    auto loading = service->fetchDevices(key);
    list = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  // The page may be gone after the wait, so alive is tested before any member is read. The
  // exception was only stored above for the same reason: showing it needs the page.
  if (!alive || mine != generation) co_return;
  if (failure) {
    states()->showError(failure, u"Could not load devices"_s, [this] { reload(); });
    co_return;
  }
  // Decided by the rows received, not by the matching count, so the coverage note never stands
  // over an empty list.
  if (list.devices.isEmpty()) {
    states()->showEmpty();
    co_return;
  }
  // The rows run the whole width, as a list does.
  QVBoxLayout *col = states()->useColumn(QWIDGETSIZE_MAX, {}, 0);
  QWidget *content = states()->column();
  col->addWidget(coverageNote(list, content));
  for (const AdminDevice &d : list.devices) {
    col->addWidget(divider(content));
    col->addWidget(deviceTile(d, content));
  }
  // Takes up the space left over, so a short list stays at the top.
  col->addStretch(1);
  // Shown only once all the rows are in place; until then the page stays in its loading state.
  states()->showContent();
}

namespace {
// An empty platform, or "all", lists every platform's devices.
[[maybe_unused]] const bool adminDevicesScreenDestination = Destinations::add<destination::AdminFilterPage>(
    destination::adminDevices,
    [](const destination::AdminFilterPage &page) { return new AdminDevicesScreen(page.filter == u"all"_s ? QString() : page.filter); });
}  // namespace
