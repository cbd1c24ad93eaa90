#pragma once
// Theme classes (app/resources/theme.css) that the support desk and the
// employee screen put on their widgets.
namespace quorvel::support_styles {

inline constexpr const char* iconButton = "qv-icon-button";
inline constexpr const char* cardButton = "qv-card-button";
inline constexpr const char* transparent = "qv-transparent";
inline constexpr const char* choiceChips = "qv-choice-chips";
inline constexpr const char* choiceChip = "qv-choice";
inline constexpr const char* dialogCard = "qv-dialog-card";
inline constexpr const char* primaryButton = "qv-primary-button";
inline constexpr const char* secondaryButton = "qv-secondary-button";
// A multi-line text field's frame (on the scrolled window around it).
inline constexpr const char* textArea = "qv-text-area";
// The chat's composer field: no frame of its own.
inline constexpr const char* composerField = "qv-composer-field";
inline constexpr const char* outlineButton = "qv-outline-button";
inline constexpr const char* menuEntry = "qv-menu-entry";

}  // namespace quorvel::support_styles
