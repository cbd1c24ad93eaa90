#pragma once
// CSS class names of the theme resource (app/resources/theme.css). Code adds
// these; it never writes CSS of its own.
namespace quorvel::styles {

inline constexpr const char* root = "qv-root";
inline constexpr const char* dialog = "qv-dialog";
inline constexpr const char* surface = "qv-surface";
inline constexpr const char* topBar = "qv-top-bar";
inline constexpr const char* messageBar = "qv-message-bar";
inline constexpr const char* messageText = "qv-message-text";
inline constexpr const char* titleBar = "qv-title-bar";

// Kit elements.
inline constexpr const char* glassCard = "qv-glass-card";
inline constexpr const char* gradientButton = "qv-gradient-button";
inline constexpr const char* textButton = "qv-text-button";
// A flat button around an icon (back arrows, close crosses); with `tight`
// it hugs the icon (the home cards' close crosses).
inline constexpr const char* iconButton = "qv-icon-button";
inline constexpr const char* tight = "qv-tight";
// A square Surface button with an outline (the home page's settings button).
inline constexpr const char* squareButton = "qv-square-button";
// A borderless button filling a card (the server card).
inline constexpr const char* cardButton = "qv-card-button";
// A scrolled window (and its viewport) that lets the page background show.
inline constexpr const char* transparent = "qv-transparent";
// The sign-in code field: large, wide-spaced digits.
inline constexpr const char* codeEntry = "qv-code-entry";
// The flag's rounded box on the server card.
inline constexpr const char* flagBox = "qv-flag-box";
// A rounded box tinted by its state: add `success` or `danger` beside it.
inline constexpr const char* tintBox = "qv-tint-box";
inline constexpr const char* success = "success";
inline constexpr const char* danger = "danger";
// The whitelist card; `on` while the switch is on.
inline constexpr const char* whitelistCard = "qv-whitelist-card";
inline constexpr const char* on = "on";
// The referral sheet's link box.
inline constexpr const char* linkBox = "qv-link-box";
// The guided tour's step card.
inline constexpr const char* tourCard = "qv-tour-card";
// A filled secondary button (the referral copy button).
inline constexpr const char* filledButton = "qv-filled-button";
// Choice chips and their buttons.
inline constexpr const char* choiceChips = "qv-choice-chips";
inline constexpr const char* choiceChip = "qv-choice";
// A dialog's card.
inline constexpr const char* dialogCard = "qv-dialog-card";
inline constexpr const char* primaryButton = "qv-primary-button";
inline constexpr const char* secondaryButton = "qv-secondary-button";
inline constexpr const char* outlineButton = "qv-outline-button";
// A multi-line text field's frame (on the scrolled window around it).
inline constexpr const char* textArea = "qv-text-area";
// The chat's composer field: no frame of its own.
inline constexpr const char* composerField = "qv-composer-field";
// An entry of a menu popover.
inline constexpr const char* menuEntry = "qv-menu-entry";

}  // namespace quorvel::styles
