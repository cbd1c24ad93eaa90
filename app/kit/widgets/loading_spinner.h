#pragma once
// The spinner a part of a page shows while its data loads: the kit's
// progress arc, centred, with room above and below; "Загрузка" for
// assistive technology.
#include <gtkmm/box.h>

#include "kit/widgets/spinner.h"

namespace quorvel {

class LoadingSpinner : public Gtk::Box {
 public:
  LoadingSpinner();

 private:
  ProgressSpinner spinner;
};

}  // namespace quorvel
