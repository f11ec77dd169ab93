#pragma once
#include "kit/platform.h"

namespace host::plugins {
// "Label (*.a *.b);;Other (*)" for the dialogs; a filter without extensions matches every file.
QString FileDialogFilter(const QList<kit::FileFilter> &filters);
}  // namespace host::plugins
