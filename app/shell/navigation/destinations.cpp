/*
 * Keeps one process-wide table from a destination's name to its type-erased page builder, the type
 * of its arguments and an optional key of its open page. Registration fills the table; builder,
 * route, open and push share one checked lookup that throws on an unknown name or on arguments of
 * another type. For open and push, routeOrRecord turns that throw into a recorded error and a null
 * route, so a bad name leaves the screen as it was.
 */
#include "app/shell/navigation/destinations.h"

#include <QHash>

#include "app/common/errors/error_handler.h"
#include "kit/task.h"

namespace {

struct DestinationEntry {
  std::type_index args;
  std::function<QWidget *(const std::any &)> build;
  Destinations::OpenKey openKey;
};

// Filled by namespace-scope initialisers of the module: a function-local table exists before the first.
QHash<QString, std::shared_ptr<const DestinationEntry>> &destinationTable() {
  static QHash<QString, std::shared_ptr<const DestinationEntry>> table;
  return table;
}

// The type match is exact, which keeps the any_cast made in Destinations::add from throwing. An
// empty std::any counts as void, so a destination registered with ChatPage refuses both an empty
// one and a KesuPage.
std::shared_ptr<const DestinationEntry> requireDestination(const QString &name, const std::any &arguments) {
  const auto entry = destinationTable().value(name);
  if (!entry) throw UnknownDestination("No page is registered for the destination \"" + name.toStdString() + "\"");
  const std::type_index given = arguments.has_value() ? std::type_index(arguments.type()) : std::type_index(typeid(void));
  if (given != entry->args)
    throw UnknownDestination("The destination \"" + name.toStdString() + "\" takes other arguments");
  return entry;
}

}  // namespace

bool Destinations::addErased(const QString &name, const std::type_info &args, ErasedBuilder build, OpenKey openKey) {
  destinationTable().insert(name, std::make_shared<const DestinationEntry>(
                                      DestinationEntry{std::type_index(args), std::move(build), std::move(openKey)}));
  return true;
}

bool Destinations::has(const QString &name) { return destinationTable().contains(name); }

kit::PageRoute::Builder Destinations::builder(const QString &name, std::any arguments) {
  auto entry = requireDestination(name, arguments);
  // The closure shares ownership of the entry, so replacing or withholding the destination later
  // does not disturb a builder already handed out.
  return [entry, arguments = std::move(arguments)] { return entry->build(arguments); };
}

std::unique_ptr<kit::PageRoute> Destinations::route(const QString &name, std::any arguments, QString routeName) {
  return std::make_unique<kit::PageRoute>(builder(name, std::move(arguments)), std::move(routeName));
}

std::unique_ptr<kit::PageRoute> Destinations::routeOrRecord(const QString &context, const QString &name,
                                                            std::any arguments, QString routeName) {
  try {
    return route(name, std::move(arguments), std::move(routeName));
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, context);
    return nullptr;
  }
}

std::optional<QString> Destinations::openKey(const QString &name) {
  const auto entry = destinationTable().value(name);
  // An unregistered name, a destination without a key function and a page that is not open now all
  // give the same empty answer.
  if (!entry || !entry->openKey) return std::nullopt;
  return entry->openKey();
}

void Destinations::open(QWidget *context, const QString &where, const QString &name, std::any arguments,
                        QString routeName) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) return;
  auto route = routeOrRecord(where, name, std::move(arguments), std::move(routeName));
  if (route) kit::detach(nav->push(std::move(route)), where);
}

kit::Task<kit::Value> Destinations::push(QWidget *context, QString where, QString name, std::any arguments,
                                        QString routeName) {
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav) nav = kit::Navigator::root();
  if (!nav) co_return kit::Value();
  auto route = routeOrRecord(where, name, std::move(arguments), std::move(routeName));
  if (!route) co_return kit::Value();
  auto pushing = nav->push(std::move(route));
  kit::Value answer = co_await pushing;
  co_return answer;
}

// The member `name` is declared before `entry` and so is ready when take() reads it; `n` has been
// moved from by then. Taking an unregistered name leaves `entry` null.
Destinations::Withheld::Withheld(QString n) : name(std::move(n)), entry(destinationTable().take(name)) {}

Destinations::Withheld::~Withheld() {
  // A null entry puts nothing back. Otherwise the old entry replaces whatever was registered under
  // the name meanwhile.
  if (entry) destinationTable().insert(name, std::static_pointer_cast<const DestinationEntry>(entry));
}
