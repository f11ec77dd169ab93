#pragma once
// What a permission facility may also do: open the system's settings page of the application, where a
// denied permission is given back. Callers look for it on the permission facility; most have none.

namespace kit {

class AppSettingsOpener {
 public:
  virtual ~AppSettingsOpener() = default;
  // False when the page could not be opened.
  virtual bool openAppSettings() = 0;
};

}  // namespace kit
