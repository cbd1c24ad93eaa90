#pragma once
// Transitional: the shared elements now live one per file pair beside this
// header. It only forwards to them so that work started before the split
// still builds; include the element's own header instead.
#include "kit/theme/metrics.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/pill.h"
#include "kit/widgets/spinner.h"
#include "kit/widgets/wordmark.h"
