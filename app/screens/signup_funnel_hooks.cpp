/*
 * The standard hooks are a SignupFunnelHooks initialized from empty braces.
 */
#include "app/screens/signup_funnel_hooks.h"

SignupFunnelHooks SignupFunnelHooks::standard() { return {}; }
