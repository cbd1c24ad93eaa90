#pragma once
// Settings GTK reads once, as it starts, from the environment. They are put
// in place for this process's own start only and taken back once GTK has read
// them, so programs started later see the person's own environment.

// Before the application object is made.
void prepareStartEnvironment();

// Right after GTK's own start-up.
void restoreStartEnvironment();

typedef struct _GApplication GApplication;

// Right after the application's start-up, before restoreStartEnvironment():
// has GLib choose the notification service the start's environment asks for.
void settleNotificationService(GApplication* application);
