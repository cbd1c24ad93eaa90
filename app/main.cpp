/*
 * Defines startModule, whose body does nothing with the view it receives.
 */
#include "main.h"

#include <gtkmm.h>

namespace quorvel {

void startModule(GtkWidget* view) {}

}  // namespace quorvel
