/*
 * Declares the register functions of the screen-geometry, URL-opener and window-control plug-ins.
 */
#pragma once
#include "platform/app_module.h"

void screen_geometry_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar);
void url_opener_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar);
void window_control_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar);
