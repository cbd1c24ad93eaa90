#include "kit/sound/tap_sound.h"

#include <canberra-gtk.h>


namespace quorvel {

namespace {
void playClick() {
  ca_context* context = ca_gtk_context_get();
  if (!context) return;
  // Failures (no sound server, sounds switched off) are not worth a word:
  // the click only accompanies what the press does anyway.
  ca_context_play(context, 0, CA_PROP_EVENT_ID, "button-pressed", CA_PROP_EVENT_DESCRIPTION, "Button pressed",
                  CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
}
}  // namespace

void TapSound::play() { playClick(); }

}  // namespace quorvel
