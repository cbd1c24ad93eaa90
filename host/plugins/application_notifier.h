#pragma once
// The host's notifications: GNotification on the running GApplication.
#include <gio/gio.h>

#include <memory>

#include "platform/desktop_notifier.h"

// Registers the activation action on `app` (a registered application).
std::unique_ptr<quorvel::DesktopNotifier> makeApplicationNotifier(GApplication* app);
