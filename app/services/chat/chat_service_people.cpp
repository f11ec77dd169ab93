/*
 * Gives resetUserDirectory an empty body, so calling it changes nothing.
 */
#include "app/services/chat/chats_helpers.h"

void chats::resetUserDirectory() {}
