#pragma once
// The application id: the program's name on the desktop. The menu entry, the
// icon, the window class, notifications and the autostart entry all carry it,
// so that shells see them as one program.
#define QUORVEL_APPLICATION_ID "net.quorvel.Quorvel"
