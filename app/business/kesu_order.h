#pragma once
// The order a quick buy returns is the assistant's order record.

#include "app/assistant/kesu_document.h"
